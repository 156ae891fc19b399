/*
 * Fetches a commission statement for a chosen period and draws it as a summary, a row of period
 * chips and a breakdown. Choosing a period sets the state, redraws and starts a request; its
 * answer changes the state and redraws again. The body is thrown away and made anew on each
 * redraw, so what is on screen follows from the loading flag, the statement and the period alone.
 * Requests are numbered so that only the newest one may change that state.
 */
#include "workspaces/trainer/settings/trainer_commissions_section.h"

#include "core/platform/provider_container.h"
#include "core/theme/professional_palette.h"
#include "core/theme/theme.h"
#include "core/utils/money_format.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/progress_ring.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/settings/settings_widgets.h"
#include "workspaces/trainer/trainer_service.h"
#include "workspaces/trainer/trainer_service_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A missing field or one that is not a JSON number reads as 0, including a number sent as text.
double commissionNumber(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toDouble(0);
}

QString commissionEuros(double amount) { return formatMoney(amount, MoneyStyle::euroPoint); }

const QList<std::pair<QString, QString>>& commissionPeriods()
{
    // The first text of a pair is sent to the service and ends the chip's object name, the second
    // is its label. The period a new section starts with, "month", must stay among them for a chip
    // to be marked.
    static const QList<std::pair<QString, QString>> periods{{QStringLiteral("month"), QStringLiteral("Mese")},
                                                            {QStringLiteral("last_month"), QStringLiteral("Scorso")},
                                                            {QStringLiteral("year"), QStringLiteral("Anno")},
                                                            {QStringLiteral("all"), QStringLiteral("Tutto")}};
    return periods;
}

} // namespace

namespace commissions {

QString countLine(qint64 count)
{
    return QStringLiteral("%1 %2").arg(count).arg(count == 1 ? QStringLiteral("transazione") : QStringLiteral("transazioni"));
}

QString rateText(double rate)
{
    // The rate is already a percentage: 12.5 gives "13%", while a fraction such as 0.2 would give
    // "0%".
    return QStringLiteral("%1%").arg(qint64(std::round(rate)));
}

} // namespace commissions

TrainerCommissionsSection::TrainerCommissionsSection(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("commissionsSection"));
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(0, 0, 0, 0);
    // m_loading starts true, so this first draw shows the progress ring until load returns.
    rebuild();
    fireAndForget(load(), "[Commissions]");
}

// The loading view has no chips, so another period cannot be picked by click until the answer is
// in. Calls from code can still overlap, which the ticket in load takes care of.
void TrainerCommissionsSection::choosePeriod(const QString& period)
{
    m_period = period;
    m_loading = true;
    rebuild();
    fireAndForget(load(), "[Commissions]");
}

QCoro::Task<> TrainerCommissionsSection::load()
{
    // The widget can be destroyed while the request is awaited, so nothing of it may be touched
    // afterwards before self is checked.
    QPointer<TrainerCommissionsSection> self(this);
    // Copied because m_period may change during the wait, and the answer must be stored with the
    // period it was asked for.
    const QString period = m_period;
    const quint64 ticket = ++m_ticket;
    std::optional<QJsonObject> answer;
    try {
        // Any failure just leaves the answer empty; no message is shown for it.
        answer = co_await m_ref.read(trainerServiceProvider)->getMyCommissions(period);
    } catch (...) {
        answer.reset();
    }
    // self comes first, as m_ticket is a member. If "month" has ticket 1 and "year" then takes
    // ticket 2, a late answer to 1 is dropped, without a redraw or a loaded signal, and the ring
    // stays for 2.
    if (!self || ticket != m_ticket)
        co_return;
    m_loading = false;
    if (answer) {
        // The statement and its period change together, so that a later failure can return to the
        // right chip.
        m_statement = answer;
        m_shownPeriod = period;
    } else if (m_statement) {
        // The figures on screen stay, and so does the chip of their period.
        m_period = m_shownPeriod;
    }
    // Drawn before the signal, so a listener to loaded finds the new widgets in place.
    rebuild();
    Q_EMIT loaded();
}

// Builds one breakdown line: a tinted icon tile, the label over its transaction count, and the
// amount at the right.
QWidget* TrainerCommissionsSection::row(const QColor& color, qint64 count, const QString& icon, const QString& label,
                                        double amount, QWidget* parent)
{
    auto* w = new QWidget(parent);
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 4, 0, 4);
    auto* tile = new QWidget(w);
    tile->setObjectName(QStringLiteral("commissionTile"));
    tile->setFixedSize(34, 34);
    tile->setAttribute(Qt::WA_StyledBackground, true);
    // The name selector keeps the tile's background off the icon inside it.
    tile->setStyleSheet(QStringLiteral("#commissionTile { background: %1; border-radius: 10px; }")
                            .arg(AppColors::withOpacity(color, 0.12).name(QColor::HexArgb)));
    auto* tl = new QVBoxLayout(tile);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->addWidget(new IconsaxIcon(icon, 18, color, tile), 0, Qt::AlignCenter);
    r->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(
        StyledText::label(label, 13, 600, AppColors::text, w, StyledText::Option::wrap));
    auto* countLabel = StyledText::label(commissions::countLine(count), 11, 400, AppColors::grey500,
                                         w, StyledText::Option::wrap);
    countLabel->setObjectName(QStringLiteral("commissionCount"));
    texts->addWidget(countLabel);
    r->addLayout(texts, 1);
    auto* amountLabel = StyledText::label(commissionEuros(amount), 14, 700, AppColors::text, w,
                                          StyledText::Option::wrap);
    amountLabel->setObjectName(QStringLiteral("commissionRowAmount"));
    // The amount stays on one line; the text column has the stretch and wraps its label instead.
    amountLabel->setWordWrap(false);
    r->addWidget(amountLabel);
    return w;
}

void TrainerCommissionsSection::rebuild()
{
    // Deleting the body takes the chips with it, so the list must be emptied too or it would keep
    // dangling pointers. On the first call m_body is null and the delete does nothing.
    delete m_body;
    m_chips.clear();
    m_body = new QWidget(this);
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    m_col->addWidget(m_body);
    // Cards appear in the order of these calls, because each is appended to the column at once.
    auto card = [&](const QString& name) {
        auto* c = new QWidget(m_body);
        trainerui::styleCard(c, name, AppColors::white(0.08));
        col->addWidget(c);
        return c;
    };
    if (m_loading) {
        QWidget* c = card(QStringLiteral("commissionsLoading"));
        auto* l = new QVBoxLayout(c);
        l->addWidget(new ProgressRing(22, 2.5, AppColors::amber, c), 0, Qt::AlignCenter);
        return;
    }
    // Reached when the first load failed; after one success the old statement is kept through
    // later failures.
    if (!m_statement) {
        QWidget* c = card(QStringLiteral("commissionsEmpty"));
        auto* l = new QVBoxLayout(c);
        l->addWidget(StyledText::label(QStringLiteral("Nessun dato disponibile"), 13, 400,
                                       AppColors::grey500, c, StyledText::Option::wrap));
        return;
    }
    const QJsonObject& s = *m_statement;
    QWidget* summary = card(QStringLiteral("commissionsSummary"));
    auto* sl = new QVBoxLayout(summary);
    sl->setContentsMargins(16, 14, 16, 14);
    auto* top = new QHBoxLayout;
    top->addWidget(StyledText::label(QStringLiteral("COMMISSIONE DOVUTA"), 11, 700,
                                     AppColors::grey500, summary, StyledText::Option::wrap),
                   1);
    auto* rate = StyledText::label(commissions::rateText(commissionNumber(s, "commission_rate")),
                                   11, 700, AppColors::amber, summary, StyledText::Option::wrap);
    rate->setObjectName(QStringLiteral("commissionRate"));
    rate->setWordWrap(false);
    // setStyleSheet replaces the whole sheet, so the pill's rules are appended to what the label
    // already has.
    rate->setStyleSheet(rate->styleSheet() + QStringLiteral("background: %1; border-radius: 8px; padding: 2px 8px;")
                                                 .arg(AppColors::withOpacity(AppColors::amber, 0.15).name(QColor::HexArgb)));
    top->addWidget(rate);
    sl->addLayout(top);
    // The amount due is taken as the service states it and not worked out from the rate shown,
    // which is rounded: at 12.5 the pill says "13%", but the amount is not recalculated with 13.
    auto* due = StyledText::label(commissionEuros(commissionNumber(s, "commission_due")), 28, 800,
                                  AppColors::text, summary, StyledText::Option::wrap);
    due->setObjectName(QStringLiteral("commissionDue"));
    sl->addWidget(due);
    auto* total = StyledText::label(QStringLiteral("su %1 di ricavi totali")
                                        .arg(commissionEuros(commissionNumber(s, "total_revenue"))),
                                    12, 400, AppColors::grey500, summary, StyledText::Option::wrap);
    total->setObjectName(QStringLiteral("commissionTotal"));
    sl->addWidget(total);

    auto* chips = new QHBoxLayout;
    for (const auto& [value, text] : commissionPeriods()) {
        auto* chip = new QPushButton(text, m_body);
        chip->setObjectName(QStringLiteral("period_") + value);
        // After a failed request m_period is back at the period on screen, so the marked chip
        // agrees with the figures.
        const bool chosen = value == m_period;
        chip->setCheckable(true);
        chip->setChecked(chosen);
        const QColor c = chosen ? AppColors::primary : AppColors::grey500;
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; padding: 6px; }")
                                .arg(AppColors::withOpacity(c, chosen ? 0.15 : 0.05).name(QColor::HexArgb), c.name(QColor::HexArgb),
                                     AppColors::withOpacity(c, 0.5).name(QColor::HexArgb)));
        // A lambda cannot capture a structured binding before C++20, hence the named copy.
        const QString v = value;
        connect(chip, &QPushButton::clicked, this, [this, v] { choosePeriod(v); });
        chips->addWidget(chip, 1);
        m_chips.append(chip);
    }
    col->addLayout(chips);

    QWidget* breakdown = card(QStringLiteral("commissionsBreakdown"));
    auto* bl = new QVBoxLayout(breakdown);
    bl->setContentsMargins(14, 10, 14, 10);
    // Counts arrive as JSON doubles and are cut to whole numbers; a missing one shows as 0
    // transactions.
    bl->addWidget(row(AppColors::info, qint64(commissionNumber(s, "appt_count")), QStringLiteral("calendar"),
                      QStringLiteral("Appuntamenti 1-on-1"), commissionNumber(s, "appt_revenue"), breakdown));
    auto* line = new QWidget(breakdown);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.06).name(QColor::HexArgb)));
    bl->addWidget(line);
    bl->addWidget(row(ProPalette::violet, qint64(commissionNumber(s, "sub_count")), QStringLiteral("diamonds"),
                      QStringLiteral("Abbonamenti clienti"), commissionNumber(s, "sub_revenue"), breakdown));
}
