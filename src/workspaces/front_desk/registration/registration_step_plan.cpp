/*
 * Shows the choice of a subscription plan and the summary with the payment method. Both steps keep
 * no choice of their own: a tap writes to the shared draft, whose changed signal runs sync, and
 * sync redraws from the form. The plan step rebuilds its cards only when the plans or the
 * selection differ from what is shown, while the summary builds its rows anew at each change. The
 * selected plan also decides whether the summary offers the payment methods, and skipping the plan
 * clears it before asking to advance.
 */
#include "workspaces/front_desk/registration/registration_step_plan.h"

#include "core/theme/registration_steps_palette.h"
#include "core/theme/theme.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/front_desk/registration/registration_draft.h"
#include "features/records/anagrafica_form_widgets.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Brings ids to one text form, so that selectedPlanId can be compared whatever the JSON type: the
// number 3 and the string "3" both give "3". A plan without an id gives an empty string.
QString planCardId(const QJsonValue& id)
{
    if (id.isDouble())
        return QString::number(id.toDouble(), 'g', QLocale::FloatingPointShortest);
    return id.isString() ? id.toString() : id.toVariant().toString();
}

// The radio mark of a plan card.
class PlanRadio : public QWidget {
public:
    // The state is fixed at construction, so a new selection needs a new radio, which rebuildCards
    // makes.
    explicit PlanRadio(bool checked, QWidget* parent) : QWidget(parent), m_checked(checked) { setFixedSize(20, 20); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = m_checked ? AppColors::primary : RegistrationStepsPalette::faint;
        p.setPen(QPen(c, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 16, 16));
        if (m_checked) {
            // Dot of 8 px, inset by 6 on each side of the 20 px widget, concentric with the ring.
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawEllipse(QRectF(6, 6, 8, 8));
        }
    }

private:
    bool m_checked;
};

} // namespace

RegistrationPlanStep::RegistrationPlanStep(RegistrationDraft* draft, QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(anagrafica::stepLabel(QStringLiteral("Seleziona Piano di Abbonamento"), 16, AppColors::text, 600, this));
    m_empty = anagrafica::stepLabel(QStringLiteral("Nessun piano disponibile"), 13, RegistrationStepsPalette::muted, 400, this);
    m_empty->setObjectName(QStringLiteral("noPlans"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 24, 0, 24);
    column->addWidget(m_empty);
    // A layout of its own keeps rebuilt cards between the empty text and the skip button.
    m_cardsColumn = new QVBoxLayout;
    m_cardsColumn->setSpacing(8);
    column->addLayout(m_cardsColumn);
    m_skip = new QPushButton(QStringLiteral("Salta - registra senza abbonamento"), this);
    m_skip->setObjectName(QStringLiteral("planSkip"));
    m_skip->setFlat(true);
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setFont(AppTheme::font(13, 500));
    m_skip->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; %1 }")
                              .arg(anagrafica::colourCss(RegistrationStepsPalette::muted)));
    connect(m_skip, &QPushButton::clicked, this, [this] {
        // The selection is cleared first, so whoever handles advanceRequested finds a draft
        // without a plan.
        m_draft->update([](RegistrationForm& f) { f.selectedPlanId.reset(); });
        emit m_draft->advanceRequested();
    });
    column->addWidget(m_skip, 0, Qt::AlignHCenter);
    column->addStretch(1);
    connect(draft, &RegistrationDraft::changed, this, [this] { sync(); });
    sync();
}

void RegistrationPlanStep::rebuildCards()
{
    // The tapped card may be one of them: out of sight now, deleted later.
    for (GlassCard* c : m_cards) {
        c->hide();
        m_cardsColumn->removeWidget(c);
        // Deleting at once would destroy the tap handler that, through the draft and sync, may
        // still be running.
        c->deleteLater();
    }
    m_cards.clear();
    const RegistrationForm& f = m_draft->form();
    for (const QJsonValue& v : f.plans) {
        const QJsonObject plan = v.toObject();
        const QString id = planCardId(plan.value(QStringLiteral("id")));
        auto* card = new GlassCard(this);
        card->setObjectName(QStringLiteral("planCard"));
        card->setProperty("planId", id);
        card->setPadding(14, 12);
        auto* inner = new QWidget(card);
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        // An unset selection equals no id, not even an empty one, so no card is marked then.
        row->addWidget(new PlanRadio(f.selectedPlanId == id, inner));
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        names->addWidget(anagrafica::stepLabel(plan.value(QStringLiteral("name")).toString(), 14, AppColors::text, 600, inner));
        const QString description = plan.value(QStringLiteral("description")).toString();
        if (!description.isEmpty()) {
            QLabel* d = anagrafica::stepLabel(description, 12, RegistrationStepsPalette::muted, 400, inner);
            d->setWordWrap(true);
            names->addWidget(d);
        }
        row->addLayout(names, 1);
        QLabel* price = anagrafica::stepLabel(registration::planPriceText(plan), 14, AppColors::primary, 700, inner);
        price->setObjectName(QStringLiteral("planPrice"));
        row->addWidget(price);
        card->setChild(inner);
        card->setVariant(f.selectedPlanId == id ? GlassVariant::accent : GlassVariant::base);
        // The id is captured by value because it is local to this pass of the loop; the tap only
        // writes the draft, and the marks change when sync rebuilds the cards.
        card->setOnTap([this, id] { m_draft->update([&](RegistrationForm& form) { form.selectedPlanId = id; }); });
        m_cardsColumn->addWidget(card);
        m_cards << card;
    }
}

void RegistrationPlanStep::sync()
{
    const RegistrationForm& f = m_draft->form();
    // The key joins what the cards depend on: plans [{"id":3}] with plan 3 chosen give
    // [{"id":3}]|3. With nothing chosen the end is the character \x01, which keeps that state
    // apart from a chosen empty id. The separator makes every key non-empty, so the first call
    // builds the cards.
    const QByteArray key = QJsonDocument(f.plans).toJson(QJsonDocument::Compact) + '|'
        + f.selectedPlanId.value_or(QStringLiteral("\x01")).toUtf8();
    if (key != m_plansShown) {
        m_plansShown = key;
        rebuildCards();
    }
    m_empty->setVisible(f.plans.isEmpty());
}

RegistrationSummaryStep::RegistrationSummaryStep(RegistrationDraft* draft, QWidget* parent)
    : QWidget(parent)
    , m_draft(draft)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(anagrafica::stepLabel(QStringLiteral("Riepilogo"), 16, AppColors::text, 600, this));
    auto* card = new GlassCard(this);
    card->setPadding(16, 12);
    auto* rowsHolder = new QWidget(card);
    m_rows = new QVBoxLayout(rowsHolder);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    card->setChild(rowsHolder);
    column->addWidget(card);

    m_paymentPart = new QWidget(this);
    auto* payment = new QVBoxLayout(m_paymentPart);
    payment->setContentsMargins(0, 4, 0, 0);
    payment->setSpacing(10);
    payment->addWidget(anagrafica::stepLabel(QStringLiteral("Metodo di Pagamento"), 14, AppColors::text, 600, m_paymentPart));
    auto* options = new QHBoxLayout;
    options->setSpacing(8);
    // These cards are children of m_paymentPart, which must exist by now; sync uses both pointers,
    // so its first call comes after them.
    m_cash = makePaymentOption(QStringLiteral("cash"), QStringLiteral("payments"),
                               QStringLiteral("Contanti"));
    m_terminal = makePaymentOption(QStringLiteral("terminal"), QStringLiteral("node-communication"), QStringLiteral("POS"));
    options->addWidget(m_cash, 1);
    options->addWidget(m_terminal, 1);
    payment->addLayout(options);
    column->addWidget(m_paymentPart);
    column->addStretch(1);
    connect(draft, &RegistrationDraft::changed, this, [this] { sync(); });
    sync();
}

// Builds one selectable card; key is both the end of its object name and the value written to
// paymentMethod. The names "icon" and "label" are how sync finds the parts to recolour.
GlassCard* RegistrationSummaryStep::makePaymentOption(const QString& key, const QString& glyph, const QString& label)
{
    auto* card = new GlassCard(m_paymentPart);
    card->setObjectName(QStringLiteral("paymentOption_") + key);
    card->setPadding(12, 14);
    card->contentLayout()->setSpacing(6);
    auto* icon = new IconsaxIcon(glyph, 28, RegistrationStepsPalette::muted, card);
    icon->setObjectName(QStringLiteral("icon"));
    QLabel* text = anagrafica::stepLabel(label, 12, RegistrationStepsPalette::muted, 600, card);
    text->setObjectName(QStringLiteral("label"));
    text->setAlignment(Qt::AlignCenter);
    card->contentLayout()->addWidget(icon, 0, Qt::AlignHCenter);
    card->contentLayout()->addWidget(text);
    card->setOnTap([this, key] { m_draft->update([&](RegistrationForm& f) { f.paymentMethod = key; }); });
    return card;
}

GlassCard* RegistrationSummaryStep::paymentOption(const QString& key) const
{
    return key == QLatin1String("cash") ? m_cash : key == QLatin1String("terminal") ? m_terminal : nullptr;
}

QString RegistrationSummaryStep::rowValue(const QString& label) const
{
    // Returns at the first match; a label without a row gives an empty string.
    for (QLabel* l : findChildren<QLabel*>(QStringLiteral("summaryValue_") + label))
        return l->text();
    return {};
}

QStringList RegistrationSummaryStep::rowLabels() const
{
    QStringList out;
    // Follows the layout, so the labels come in the order shown.
    for (int i = 0; i < m_rows->count(); ++i)
        if (QWidget* w = m_rows->itemAt(i)->widget())
            out << w->property("summaryLabel").toString();
    return out;
}

void RegistrationSummaryStep::sync()
{
    // Rows go at once rather than by deleteLater: they have no tap handler that could be running,
    // and rowValue, which searches by name, would otherwise still find the old labels.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const RegistrationForm& f = m_draft->form();
    for (const auto& [label, value] : registration::summaryRows(f)) {
        auto* row = new QWidget;
        row->setProperty("summaryLabel", label);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 4, 0, 4);
        h->addWidget(anagrafica::stepLabel(label, 13, RegistrationStepsPalette::muted, 400, row));
        h->addStretch(1);
        QLabel* v = anagrafica::stepLabel(value, 13, AppColors::text, 500, row);
        v->setObjectName(QStringLiteral("summaryValue_") + label);
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(v);
        m_rows->addWidget(row);
    }
    m_paymentPart->setVisible(f.selectedPlanId.has_value());
    for (GlassCard* card : {m_cash, m_terminal}) {
        // Both sides ask about the terminal, so exactly one card is chosen: with "terminal" it is
        // the POS card, and with "cash" or any other text the cash card, where false equals false.
        const bool chosen = (card == m_terminal) == (f.paymentMethod == QLatin1String("terminal"));
        card->setVariant(chosen ? GlassVariant::accent : GlassVariant::base);
        const QColor c = chosen ? AppColors::primary : RegistrationStepsPalette::muted;
        // Both lookups are used unchecked, so the names must stay those given in
        // makePaymentOption.
        card->findChild<IconsaxIcon*>(QStringLiteral("icon"))->setColor(c);
        card->findChild<QLabel*>(QStringLiteral("label"))->setStyleSheet(anagrafica::colourCss(c));
    }
}
