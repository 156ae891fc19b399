/*
 * Loads trainers' commissions for a chosen period, shows them as cards and sends changed rates. A
 * chip's click starts a load, which makes the period current, waits for the service and announces
 * new rows; the sheet answers both signals by rebuilding chips, cards and total. Until a load has
 * filled the rows, the list given at construction is shown. Enter in a rate field parses the text
 * and sends it with the card's trainer id, and the outcome leaves as a message signal. Both
 * service calls are coroutines that may outlast their object, so each tests a guarded pointer
 * after its wait.
 */
#include "workspaces/owner/team/owner_commissions_sheet.h"

#include "core/platform/provider_container.h"
#include "core/theme/team_palette.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "kit/app_overlay.h"
#include "kit/styled_text.h"
#include "workspaces/owner/owner_service.h"
#include "workspaces/owner/owner_service_provider.h"
#include "workspaces/owner/team/owner_team_rules.h"

#include <QDoubleValidator>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString commissionCss(const QColor& c)
{
    // Qt style sheets read eight hex digits as alpha first, the order HexArgb writes, so
    // translucent colours survive: red with alpha 128 becomes #80ff0000.
    return c.name(QColor::HexArgb);
}

QString commissionChipCss(bool current)
{
    if (current)
        return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 14px;"
                              " padding: 6px 12px; font-weight: 700; font-size: 12px; }")
            .arg(commissionCss(AppColors::primary), commissionCss(AppColors::withOpacity(AppColors::primary, 0.18)));
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 14px;"
                          " padding: 6px 12px; font-size: 12px; }")
        .arg(commissionCss(AppColors::textHint), commissionCss(AppColors::white(0.05)));
}

} // namespace

OwnerCommissionLoads::OwnerCommissionLoads(ProviderContainer& container, QObject* parent)
    : QObject(parent)
    , m_container(container)
{
}

// Takes period by value so that the coroutine's own frame keeps it alive through the wait,
// whatever becomes of the caller's string.
QCoro::Task<bool> OwnerCommissionLoads::load(QString period)
{
    // Raised before anything can wait, so each load can tell from its own copy whether a later one
    // has started. If the first load holds 1 and the next tap 2, the first answer finds
    // m_generation at 2 and is dropped, whichever answer arrives first.
    const quint64 generation = ++m_generation;
    // The period becomes current before the answer is in, so the chips move at once while the
    // former rows stay on show. Asking again for the current period still loads, but skips this
    // signal.
    if (period != m_period) {
        m_period = period;
        Q_EMIT periodChanged(period);
    }
    QPointer<OwnerCommissionLoads> self = this;
    // The shared_ptr lives in the coroutine's frame and so keeps the service alive until its
    // answer has come back.
    const std::shared_ptr<OwnerService> service = m_container.read(ownerServiceProvider);
    // Rows gather in a local list first, so a load that fails or is overtaken leaves m_rows as it
    // was.
    QList<QVariantMap> rows;
    QString failure;
    try {
        const QJsonArray answer = co_await service->getCommissions(period);
        // An entry that is not a JSON object turns into an empty map and still takes a place in
        // the list.
        for (const QJsonValue& v : answer)
            rows << v.toObject().toVariantMap();
    } catch (...) {
        // A null failure stands for success, which is why the test below is isNull: an error text
        // that is empty but not null still counts as a failure.
        failure = ownerTeamErrorText(std::current_exception());
    }
    // The object may have been destroyed during the wait, so no member may be touched above this
    // test.
    if (!self)
        co_return false;
    // Has to stay above the generation test, or dropped answers would go uncounted.
    ++m_answers;
    // A later tap owns the rows now.
    if (generation != m_generation)
        co_return false;
    // Comes after the generation test, so the failure of an overtaken load stays silent.
    if (!failure.isNull()) {
        Q_EMIT failed(failure);
        co_return false;
    }
    // The rows must be in place before the signal goes out, because the sheet's rebuild reads them
    // while it is being emitted.
    m_rows = std::move(rows);
    Q_EMIT rowsChanged();
    co_return true;
}

void OwnerCommissionLoads::start(const QString& period)
{
    fireAndForget(loadQuietly(period), "[OwnerCommissions]");
}

// Awaits load and lets its bool go, which gives start a task without a result to pass on.
QCoro::Task<> OwnerCommissionLoads::loadQuietly(QString period)
{
    co_await load(std::move(period));
}

// Builds the fixed frame from top to bottom, connects to the loads and then calls rebuild, which
// fills the frame from whatever rows are at hand. It starts no load itself. loads may be null: the
// chips then do nothing when clicked and the given rows are shown.
OwnerCommissionsSheet::OwnerCommissionsSheet(ProviderContainer& container, OwnerCommissionLoads* loads,
                                             QList<QVariantMap> bundleRows, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_loads(loads)
    , m_bundleRows(std::move(bundleRows))
{
    setObjectName(QStringLiteral("ownerCommissionsSheet"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(10);
    col->addWidget(new SheetDragHandle(this), 0, Qt::AlignHCenter);

    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(20, 0, 20, 0);
    titleRow->addWidget(
        StyledText::label(QStringLiteral("Commissioni Trainer"), 18, 700, AppColors::text, this));
    titleRow->addStretch(1);
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setObjectName(QStringLiteral("commissionsClose"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 16px; padding: 4px 8px; }")
                               .arg(commissionCss(AppColors::textSecondary)));
    titleRow->addWidget(m_close);
    col->addLayout(titleRow);

    auto* chipsRow = new QHBoxLayout;
    chipsRow->setContentsMargins(20, 0, 20, 0);
    chipsRow->setSpacing(6);
    chipsRow->addWidget(
        StyledText::label(QStringLiteral("Periodo"), 12, 500, AppColors::textSecondary, this));
    chipsRow->addSpacing(4);
    for (const OwnerCommissionPeriod& p : ownerCommissionPeriods()) {
        auto* chip = new QPushButton(p.chip, this);
        chip->setObjectName(QStringLiteral("commissionPeriodChip"));
        // rebuild and currentChipText match chips to the period by this key, so the visible text
        // can change freely.
        chip->setProperty("periodKey", p.key);
        chip->setCursor(Qt::PointingHandCursor);
        chipsRow->addWidget(chip);
        m_chips << chip;
        // p refers into the period list, so the click handler captures a copy of the key.
        const QString key = p.key;
        connect(chip, &QPushButton::clicked, this, [this, key] {
            if (m_loads)
                m_loads->start(key);
        });
    }
    chipsRow->addStretch(1);
    col->addLayout(chipsRow);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(commissionCss(AppColors::white(0.08))));
    col->addWidget(divider);

    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_cards = new QWidget(scroll);
    m_cards->setObjectName(QStringLiteral("commissionCards"));
    // Naming the object in the selector keeps the transparent background from passing down to the
    // cards and labels inside.
    m_cards->setStyleSheet(QStringLiteral("QWidget#commissionCards { background: transparent; }"));
    m_cardsLayout = new QVBoxLayout(m_cards);
    m_cardsLayout->setContentsMargins(20, 8, 20, 20);
    m_cardsLayout->setSpacing(12);
    m_empty = StyledText::named(StyledText::label(QStringLiteral("Nessun dato"), 13, 500,
                                                  AppColors::textSecondary, m_cards),
                                QStringLiteral("commissionsEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    // This label keeps slot 0 of the layout even while hidden, and the stretch stays last. rebuild
    // counts on both and inserts the cards between them.
    m_cardsLayout->addWidget(m_empty);
    m_cardsLayout->addStretch(1);
    scroll->setWidget(m_cards);
    col->addWidget(scroll, 1);

    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("commissionsFooter"));
    m_footer->setAttribute(Qt::WA_StyledBackground);
    m_footer->setStyleSheet(QStringLiteral("QWidget#commissionsFooter { background: %1; border-top: 1px solid %2; }")
                                .arg(commissionCss(AppColors::white(0.03)), commissionCss(AppColors::white(0.08))));
    auto* f = new QHBoxLayout(m_footer);
    f->setContentsMargins(20, 14, 20, 18);
    auto* totalCaption = StyledText::label(QStringLiteral("Totale dovuto"), 12, 600,
                                           AppColors::textSecondary, m_footer);
    QFont captionFont = totalCaption->font();
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    totalCaption->setFont(captionFont);
    f->addWidget(totalCaption);
    f->addStretch(1);
    m_total = StyledText::named(StyledText::label(QString(), 20, 900, AppColors::primary, m_footer),
                                QStringLiteral("commissionsTotal"));
    f->addWidget(m_total);
    col->addWidget(m_footer);

    connect(m_close, &QPushButton::clicked, this, &OwnerCommissionsSheet::closeRequested);
    // Both signals lead to the same rebuild: the first moves the current chip as soon as it is
    // tapped, the second brings in the rows once they have arrived.
    if (m_loads) {
        connect(m_loads, &OwnerCommissionLoads::periodChanged, this, &OwnerCommissionsSheet::rebuild);
        connect(m_loads, &OwnerCommissionLoads::rowsChanged, this, &OwnerCommissionsSheet::rebuild);
    }
    rebuild();
}

QSize OwnerCommissionsSheet::sizeHint() const
{
    // Every card shown; the cards scroll once the sheet reaches its cap.
    const QSize base = QWidget::sizeHint();
    // Swaps the scroll area's own hint for the full height of the cards. With a base height of
    // 500, a scroll hint of 200 and cards 620 high, the sheet asks for 500 - 200 + 620 = 920.
    return {std::max(base.width(), 560), base.height() - m_scroll->sizeHint().height() + m_cards->sizeHint().height()};
}

QList<QVariantMap> OwnerCommissionsSheet::rows() const
{
    // A loaded list that is empty still wins over the bundle's rows, so a period without
    // commissions shows the empty label and not rows from elsewhere.
    if (m_loads && m_loads->loaded())
        return *m_loads->loaded();
    return m_bundleRows;
}

QString OwnerCommissionsSheet::currentChipText() const
{
    // Without a loads object the period is "month", the same one a new loads object starts with.
    // If no chip carries the period, the result is an empty string.
    const QString period = m_loads ? m_loads->period() : QStringLiteral("month");
    for (QPushButton* c : m_chips)
        if (c->property("periodKey").toString() == period)
            return c->text();
    return {};
}

// Restyles the chips, then throws all cards away and makes new ones from rows(). Text typed into a
// rate field but not sent goes with its card, and so does each pointer handed out by rateFields.
void OwnerCommissionsSheet::rebuild()
{
    const QString period = m_loads ? m_loads->period() : QStringLiteral("month");
    for (QPushButton* c : m_chips) {
        const bool current = c->property("periodKey").toString() == period;
        c->setProperty("current", current);
        c->setStyleSheet(commissionChipCss(current));
    }
    // Rebuilt from the loads' signals, never from inside a card: the cards can go at once.
    qDeleteAll(m_items);
    // Deleting a card also takes it out of the layout, which leaves the empty label and the
    // stretch. The list still holds the dead pointers, so it must be emptied before anything reads
    // it.
    m_items.clear();
    const QList<QVariantMap> list = rows();
    m_empty->setVisible(list.isEmpty());
    m_footer->setVisible(!list.isEmpty());
    m_total->setText(formatMoney(ownerCommissionsTotalDue(list), MoneyStyle::euroPoint));
    int at = 1; // after the empty label
    for (const QVariantMap& r : list) {
        QWidget* item = commissionItem(r, m_cards);
        // Three rows land in slots 1, 2 and 3 and push the stretch to 4. m_items keeps the same
        // order, so card n belongs to row n.
        m_cardsLayout->insertWidget(at++, item);
        m_items << item;
    }
    // The relayout waits for the next turn of the event loop, when the new cards are all in place.
    // Passing the sheet as context drops the call if the sheet is destroyed first.
    if (AppSheet* sheet = AppSheet::of(this))
        QTimer::singleShot(0, sheet, [sheet] { sheet->relayout(); });
}

// Builds one card: avatar, name and rate field on top, two revenue figures in the middle, total
// and amount due below. The object names set here are what submitRate, cardNames, rateFields and
// cardText search for, so a renamed one breaks those look-ups without a compile error.
QWidget* OwnerCommissionsSheet::commissionItem(const QVariantMap& row, QWidget* parent)
{
    const QString name = ownerCommissionTrainerName(row);
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("commissionCard"));
    // The id travels on the card itself, so submitRate needs no row to know whose rate it sends.
    card->setProperty("trainerId", ownerCommissionTrainerId(row));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#commissionCard { background: %1; border: 1px solid %2;"
                                       " border-radius: 16px; }")
                            .arg(commissionCss(AppColors::white(0.03)), commissionCss(AppColors::white(0.08))));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    auto* avatar = StyledText::named(
        StyledText::label(ownerTeamInitial(name), 14, 700, AppColors::primary, card),
        QStringLiteral("commissionAvatar"));
    avatar->setFixedSize(34, 34);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 17px;")
                              .arg(commissionCss(AppColors::primary),
                                   commissionCss(AppColors::withOpacity(AppColors::primary, 0.18))));
    head->addWidget(avatar);
    head->addWidget(StyledText::named(StyledText::label(name, 14, 700, AppColors::text, card),
                                      QStringLiteral("commissionName")),
                    1);
    // The rate is shown as a whole number with halves rounded away from zero: 12.4 gives 12 and
    // 12.5 gives 13.
    auto* field = new QLineEdit(QString::number(std::llround(ownerTeamNumber(row, QStringLiteral("commission_rate")))),
                                card);
    field->setObjectName(QStringLiteral("commissionRateField"));
    field->setFixedSize(54, 30);
    field->setAlignment(Qt::AlignCenter);
    // This only steers on-screen keyboards and filters nothing, so the parse in submitRate decides
    // which text is accepted.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; padding: 0px; font-size: 13px; }")
                             .arg(commissionCss(AppColors::text), commissionCss(AppColors::white(0.05)),
                                  commissionCss(AppColors::white(0.12))));
    head->addWidget(field);
    head->addWidget(StyledText::label(QStringLiteral(" %"), 13, 500, AppColors::textHint, card));
    col->addLayout(head);

    auto* details = new QHBoxLayout;
    // Stacks a caption over an amount with its count in brackets. The count's label takes the
    // amount's object name plus "Count", so cardText can read "commissionApptCount" as well as
    // "commissionAppt".
    auto detail = [card](const QString& label, const QString& amount, const QString& count, const QString& objectName) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(StyledText::label(label, 11, 500, AppColors::textSecondary, card));
        auto* line = new QHBoxLayout;
        line->setSpacing(4);
        line->addWidget(StyledText::named(StyledText::label(amount, 14, 600, AppColors::text, card),
                                          objectName));
        line->addWidget(
            StyledText::named(StyledText::label(QStringLiteral("(") + count + QStringLiteral(")"),
                                                12, 500, AppColors::textSecondary, card),
                              objectName + QStringLiteral("Count")));
        line->addStretch(1);
        box->addLayout(line);
        return box;
    };
    details->addLayout(detail(QStringLiteral("Appuntamenti"),
                              formatMoney(ownerTeamNumber(row, QStringLiteral("appt_revenue")), MoneyStyle::euroPointWhole),
                              QString::number(std::llround(ownerTeamNumber(row, QStringLiteral("appt_count")))),
                              QStringLiteral("commissionAppt")),
                       1);
    details->addLayout(detail(QStringLiteral("Abbonamenti"),
                              formatMoney(ownerTeamNumber(row, QStringLiteral("sub_revenue")), MoneyStyle::euroPointWhole),
                              QString::number(std::llround(ownerTeamNumber(row, QStringLiteral("sub_count")))),
                              QStringLiteral("commissionSub")),
                       1);
    col->addLayout(details);
    auto* divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(commissionCss(AppColors::white(0.06))));
    col->addWidget(divider);
    auto* foot = new QHBoxLayout;
    foot->addWidget(StyledText::named(
        StyledText::label(QStringLiteral("Totale: ") +
                              formatMoney(ownerTeamNumber(row, QStringLiteral("total_revenue")),
                                          MoneyStyle::euroPointWhole),
                          11, 500, AppColors::textSecondary, card),
        QStringLiteral("commissionTotal")));
    foot->addStretch(1);
    // The amount due uses the same money style as the sheet's total, unlike the revenue figures
    // above it.
    foot->addWidget(StyledText::named(
        StyledText::label(QStringLiteral("Commissione: ") +
                              formatMoney(ownerTeamNumber(row, QStringLiteral("commission_due")),
                                          MoneyStyle::euroPoint),
                          12, 700, AppColors::text, card),
        QStringLiteral("commissionDue")));
    col->addLayout(foot);

    QPointer<QWidget> cardGuard = card;
    // The index is looked up when Enter is pressed, not stored when the card is made. A card that
    // is no longer in the list gives -1, which submitRate turns away.
    connect(field, &QLineEdit::returnPressed, this, [this, cardGuard] {
        if (cardGuard)
            submitRate(int(m_items.indexOf(cardGuard.data())));
    });
    return card;
}

// Checks everything before a request goes out. A bad index or a card without a field ends quietly,
// while a rate that does not parse or a missing id is reported through message.
void OwnerCommissionsSheet::submitRate(int card)
{
    if (card < 0 || card >= m_items.size())
        return;
    QWidget* item = m_items.at(card);
    auto* field = item->findChild<QLineEdit*>(QStringLiteral("commissionRateField"));
    if (!field)
        return;
    QString why;
    // No value means the text was refused; why then holds the reason and is shown to the user as
    // it stands.
    const std::optional<double> rate = ownerParseCommissionRate(field->text(), &why);
    if (!rate) {
        Q_EMIT message(why, 4000);
        return;
    }
    const QString id = item->property("trainerId").toString();
    if (id.isEmpty()) {
        Q_EMIT message(QStringLiteral("Errore: professionista senza id"), 4000);
        return;
    }
    fireAndForget(sendRate(id, *rate), "[OwnerCommissions]");
}

// Both arguments are taken by value, as they must last through the wait. The outcome leaves
// through message alone; rows and cards are not touched.
QCoro::Task<> OwnerCommissionsSheet::sendRate(QString trainerId, double rate)
{
    QPointer<OwnerCommissionsSheet> self = this;
    const std::shared_ptr<OwnerService> service = m_container.read(ownerServiceProvider);
    QString failure;
    try {
        co_await service->setCommissionRate(trainerId, rate);
    } catch (...) {
        failure = ownerTeamErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Counted before the message goes out, so a listener that reads rateAnswers already finds this
    // request included.
    ++m_rateAnswers;
    Q_EMIT message(failure.isNull() ? QStringLiteral("Commissione aggiornata") : QStringLiteral("Errore: ") + failure, 4000);
}

// Reads the names back from the labels, so the list shows what the cards display and not what the
// rows hold.
QStringList OwnerCommissionsSheet::cardNames() const
{
    QStringList out;
    for (QWidget* w : m_items)
        if (auto* l = w->findChild<QLabel*>(QStringLiteral("commissionName")))
            out << l->text();
    return out;
}

QList<QLineEdit*> OwnerCommissionsSheet::rateFields() const
{
    QList<QLineEdit*> out;
    for (QWidget* w : m_items)
        out << w->findChild<QLineEdit*>(QStringLiteral("commissionRateField"));
    return out;
}

QString OwnerCommissionsSheet::cardText(int card, const QString& objectName) const
{
    if (card < 0 || card >= m_items.size())
        return {};
    auto* l = m_items.at(card)->findChild<QLabel*>(objectName);
    return l ? l->text() : QString();
}

bool OwnerCommissionsSheet::isShowingEmpty() const
{
    // isHidden looks at the label's own flag. isVisible would also be false whenever the sheet
    // itself is not on screen, so it could not tell an empty list from a closed sheet.
    return !m_empty->isHidden();
}
