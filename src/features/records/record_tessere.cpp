/*
 * Lists a client's cards as a section and leads to the sheet that creates or edits one. The
 * section makes a TesseraCard for each entry, and a card asks for an edit through a signal that
 * carries its whole object. Both that signal and the issue button end in openSheet, which waits
 * for the sheet and calls the changed callback after a save. The section does not refresh its own
 * cards; that is left to the callback.
 */
#include "features/records/record_tessere.h"

#include "core/platform/provider_container.h"
#include "core/theme/record_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "features/records/record_editor_parts.h"
#include "features/records/record_sheet_frame.h"
#include "features/records/records_ops.h"
#include "kit/app_overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace clientrecord;

namespace {


// Works on a copy, so the shared theme colour keeps its own alpha.
QColor tesseraTint(qreal alpha)
{
    QColor c = AppColors::primary;
    c.setAlphaF(alpha);
    return c;
}

QToolButton* tesseraTextButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-weight: 600; }").arg(AppColors::primary.name()));
    return b;
}

} // namespace

namespace clientrecord {

// An unknown value is returned as it is, so a new source still shows something. An empty value
// stays empty, which makes TesseraCard leave out the line.
QString sourcePlatformLabel(const QString& value)
{
    if (value == QLatin1String("wellness_in_cloud"))
        return QStringLiteral("Wellness in Cloud");
    if (value == QLatin1String("golee"))
        return QStringLiteral("Golee");
    if (value == QLatin1String("assofacile"))
        return QStringLiteral("AssoFacile");
    if (value == QLatin1String("manual"))
        return QStringLiteral("Inserimento manuale");
    return value;
}

// Compares the start without regard to case: "DA EMETTERE 2025" is pending, "Non da emettere" is
// not. TesseraSheet's bootstrap uses this to choose the opening mode.
bool isPendingStatus(const QString& status)
{
    return status.toLower().startsWith(QLatin1String("da emettere"));
}

} // namespace clientrecord

// The count in the title is taken once from the array, so three entries give "Tessere (3)" for the
// life of the section. Without mayEdit neither the button nor the hint for an empty list appears,
// as the hint tells the user to tap that button.
TessereSection::TessereSection(const QJsonArray& tessere, bool mayEdit, QString clientId,
                               std::shared_ptr<RecordsOps> ops, std::function<void()> changed, QWidget* parent)
    : RecordCard(QStringLiteral("◈"), QStringLiteral("Tessere (") + QString::number(tessere.size()) + u')', parent)
    , m_clientId(std::move(clientId))
    , m_ops(std::move(ops))
    , m_changed(std::move(changed))
{
    setProperty("section", QStringLiteral("tessere"));
    QPointer<TessereSection> self = this;
    if (mayEdit) {
        auto* issue = tesseraTextButton(QStringLiteral("+ Emetti"), "tesseraEmit", this);
        header()->addWidget(issue);
        connect(issue, &QToolButton::clicked, this, [self] {
            if (self)
                fireAndForget(self->openSheet(std::nullopt), "[ClientRecord]");
        });
        if (tessere.isEmpty())
            column()->addWidget(editorLabel(
                QStringLiteral("Nessuna tessera emessa. Tocca \"Emetti\" per crearne una."), 11, AppColors::textHint, 400,
                this));
    }
    // An entry that is not an object becomes an empty one, so it still gets a card, filled with
    // dashes, and the number of cards matches the title.
    for (const QJsonValue& v : tessere) {
        auto* card = new TesseraCard(v.toObject(), mayEdit, this);
        column()->addWidget(card);
        // The card's object is passed on complete, as the sheet fills its fields from it and later
        // compares against it to find cleared values.
        connect(card, &TesseraCard::editRequested, this, [self](const QJsonObject& c) {
            if (self)
                fireAndForget(self->openSheet(c), "[ClientRecord]");
        });
    }
}

// Starts a new card when card is empty, otherwise an edit.
QCoro::Task<> TessereSection::openSheet(std::optional<QJsonObject> card)
{
    auto* sheet = new EmitTesseraSheet(m_clientId, std::move(card), m_ops);
    SheetOptions options;
    options.isScrollControlled = true;
    options.centerOnDesktop = true;
    // A window 805 high allows 684, since the cast drops the fraction.
    options.maxHeight = int(window()->height() * 0.85);
    // Copied before the wait because the section may be gone by the time the sheet closes. After
    // the wait only locals are used, so no check of this is needed.
    const std::function<void()> changed = m_changed;
    const QVariant result = co_await showAppBottomSheet(this, sheet, AppColors::surface, options);
    // The form hands over a valid value only after a successful save, so the callback does not run
    // when the sheet ends without one.
    if (result.isValid() && changed)
        changed();
}

// The upper lines are always visible; the details are built at the same time but start hidden. The
// whole object is kept in m_card for the edit request, not just the values shown.
TesseraCard::TesseraCard(const QJsonObject& card, bool mayEdit, QWidget* parent)
    : RecordPanel(tesseraTint(0.05), tesseraTint(0.15), 8, parent)
    , m_card(card)
{
    setObjectName(QStringLiteral("tesseraCard"));
    setCursor(Qt::PointingHandCursor);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(3);
    auto* title = new QHBoxLayout;
    auto* number = editorLabel(textAt(card, "tessera_number", QStringLiteral("—")), 13, AppColors::text, 700, this);
    number->setObjectName(QStringLiteral("tesseraNumber"));
    number->setFont(QFont(QStringLiteral("monospace"), 13, QFont::Bold));
    title->addWidget(number);
    auto* season = editorLabel(textAt(card, "season", QStringLiteral("—")), 10, AppColors::primary, 700, this);
    season->setObjectName(QStringLiteral("tesseraSeason"));
    // Appended to the label's present style, since setStyleSheet replaces the old one and would
    // lose what editorLabel had set.
    season->setStyleSheet(season->styleSheet() + QStringLiteral("background: %1; border-radius: 4px; padding: 1px 6px;")
                                                     .arg(tesseraTint(0.15).name(QColor::HexArgb)));
    title->addWidget(season);
    title->addStretch(1);
    m_arrow = editorLabel(QStringLiteral("▾"), 12, AppColors::textSecondary, 400, this);
    title->addWidget(m_arrow);
    col->addLayout(title);
    // Falls back from name to code to a dash. A card with code "CSEN", no name and discipline
    // "yoga" reads "CSEN · yoga".
    const QString body = textAt(card, "eps_name", textAt(card, "eps_code", QStringLiteral("—")));
    col->addWidget(editorLabel(body + QStringLiteral(" · ") + textAt(card, "discipline", QStringLiteral("—")), 11,
                               AppColors::textSecondary, 400, this));
    const QString expiry = textAt(card, "expiry_date");
    if (!expiry.isEmpty())
        col->addWidget(editorLabel(QStringLiteral("Scade il ") + shownDate(expiry), 10,
                                   AppColors::textHint, 400, this));
    const QString policy = textAt(card, "insurance_policy");
    // The policy's expiry is shown only along with a policy, so an expiry stored alone does not
    // appear on the card.
    if (!policy.isEmpty()) {
        const QString policyExpiry = textAt(card, "insurance_expiry");
        col->addWidget(
            editorLabel(QStringLiteral("Polizza: ") + policy +
                            (policyExpiry.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" (scad. ") + shownDate(policyExpiry) + u')'),
                        10, AppColors::textHint, 400, this));
    }
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("tesseraDetails"));
    auto* more = new QVBoxLayout(m_details);
    more->setContentsMargins(0, 6, 0, 0);
    more->setSpacing(3);
    more->addWidget(recordDivider(m_details, RecordPalette::cardBorder));
    // Empty values add no line here, unlike the upper part, where number, season and body show a
    // dash.
    auto line = [&](const QString& label, const QString& value) {
        if (!value.isEmpty())
            more->addWidget(keyValueLine(label, value, 100, m_details));
    };
    line(QStringLiteral("Stato"), textAt(card, "status"));
    line(QStringLiteral("Codice EPS"), textAt(card, "eps_code"));
    line(QStringLiteral("Origine"), sourcePlatformLabel(textAt(card, "source_platform")));
    line(QStringLiteral("ID interno"), textAt(card, "id"));
    // The sheet addresses its patch by this id, so a card without one cannot be edited and gets no
    // button.
    if (mayEdit && !textAt(card, "id").isEmpty()) {
        auto* edit = tesseraTextButton(QStringLiteral("✎ Modifica"), "tesseraEdit", m_details);
        more->addWidget(edit, 0, Qt::AlignRight);
        // The tool button accepts its own clicks, so editing does not also fold the card through
        // mouseReleaseEvent.
        connect(edit, &QToolButton::clicked, this, [this] { Q_EMIT editRequested(m_card); });
    }
    col->addWidget(m_details);
    // Hidden to agree with the "▾" arrow; the first click is expected to open the details.
    m_details->hide();
}

// Reacts to the left button alone. The open state lives in this widget, so a card that is rebuilt
// after a save starts folded again.
void TesseraCard::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_expanded = !m_expanded;
    m_details->setVisible(m_expanded);
    m_arrow->setText(m_expanded ? QStringLiteral("▴") : QStringLiteral("▾"));
}
