/*
 * Builds the client's progress page, with sections for weight, photos and strength, and the
 * helpers that turn server answers and typed text into what the page shows. A section keeps its
 * last answer and a loading flag in members; a load coroutine fills them, and a rebuild redraws
 * the section's box from them. Changing a period or saving a value sets the flag, rebuilds to show
 * the spinner and starts a new load. Coroutines can outlast the page, so they check a QPointer
 * after waiting before they touch members again.
 */
#include "workspaces/client/client_progress_page.h"

#include "core/config/api_config.h"
#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/client_progress_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "kit/app_overlay.h"
#include "kit/page_scaffold.h"
#include "workspaces/client/client_account_ops.h"
#include "workspaces/client/client_account_ops_provider.h"
#include "workspaces/client/client_progress_chart.h"
#include "workspaces/client/client_progress_dialogs.h"
#include "workspaces/client/client_progress_widgets.h"
#include "workspaces/client/client_provider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace P = ClientProgressPalette;

void showProgressSheet(ProviderContainer& container)
{
    // Without a navigator in the container the call does nothing.
    if (const auto nav = container.read(appNavigatorProvider))
        nav->push(kProgressPagePath, {}, PageTransition::slideUp);
}

namespace progressdata {

// Values and captions are appended in pairs, so one index means the same reading in both. Weights
// 80, "abc" and " 78.5 " give the values 80 and 78.5 with two captions. An answer without a "data"
// array gives an empty series.
WeightSeries readWeightHistory(const QJsonObject& answer)
{
    WeightSeries s;
    for (const QJsonValue& item : answer.value(QLatin1String("data")).toArray()) {
        if (!item.isObject())
            continue;
        const QJsonObject m = item.toObject();
        const QJsonValue w = m.value(QLatin1String("weight"));
        std::optional<qreal> value;
        if (w.isDouble())
            value = w.toDouble();
        else if (w.isString()) {
            bool ok = false;
            const double parsed = w.toString().trimmed().toDouble(&ok);
            if (ok && std::isfinite(parsed))
                value = parsed;
        }
        // A weight that does not parse is no reading: plotting it as 0 kg would draw a fall.
        if (!value)
            continue;
        s.values.append(*value);
        // A text label wins over the date. The caption is appended even when both are missing,
        // otherwise the later captions would slide onto the wrong values.
        const QJsonValue label = m.value(QLatin1String("label"));
        s.captions.append(shownDate(label.isString() ? label.toString()
                                                     : m.value(QLatin1String("date")).toString()));
    }
    // Only a JSON number sets the goal; null or a missing key leaves it empty.
    const QJsonValue goal = answer.value(QLatin1String("weight_goal"));
    if (goal.isDouble())
        s.goal = goal.toDouble();
    return s;
}

std::optional<qreal> parseDecimal(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // NaN compares false with everything, so the test against zero alone would let it through.
    if (!ok || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

// The change runs from the first to the last value of the chosen period. With 80, 79, 78 and a
// goal of 75 the badge reads "-2.0 kg", and the distance to the goal shrinks from 5 to 3, so the
// tone is towards. The profile's weight counts only when the series is empty.
WeightSummary summarise(const WeightSeries& series, std::optional<qreal> profileWeight)
{
    WeightSummary out;
    const auto& v = series.values;
    out.current = v.isEmpty() ? profileWeight : std::optional<qreal>(v.last());
    if (v.size() >= 2) {
        const qreal change = v.last() - v.first();
        // A negative number brings its own minus sign; the plus has to be added, also for no
        // change: "+0.0 kg".
        out.badge = (change >= 0 ? QStringLiteral("+") : QString()) + kg(change);
        if (series.goal) {
            // Comparing distances makes the tone work for gaining as well as losing: 60 to 62 with
            // a goal of 65 is towards. Going from 76 to 73 with a goal of 75 is away, since 1
            // becomes 2. An equal distance counts as away, and without a goal the tone stays
            // neutral.
            const qreal first = std::abs(v.first() - *series.goal);
            const qreal last = std::abs(v.last() - *series.goal);
            out.tone = last < first ? WeightSummary::Tone::towards : WeightSummary::Tone::away;
        }
    }
    return out;
}

// Always one decimal and a point, whatever the system locale: 72.46 becomes "72.5 kg".
QString kg(qreal v)
{
    return QString::number(v, 'f', 1) + QStringLiteral(" kg");
}

CategoryLook categoryLook(const QString& key)
{
    if (key == QLatin1String("upper_body"))
        return {QStringLiteral("Upper Body"), QStringLiteral("dumbbell"), P::upper};
    if (key == QLatin1String("lower_body"))
        return {QStringLiteral("Lower Body"), QStringLiteral("muscle3"), P::lower};
    if (key == QLatin1String("cardio"))
        return {QStringLiteral("Cardio"), QStringLiteral("chart"), P::cardio};
    // An unknown key is shown as it came, so a new category still gets a row title.
    return {key, QStringLiteral("people"), P::cardio};
}

TrendLook trendLook(const QString& trend)
{
    if (trend == QLatin1String("up"))
        return {QStringLiteral("In crescita"), QStringLiteral("↑"), P::lower};
    if (trend == QLatin1String("down"))
        return {QStringLiteral("In calo"), QStringLiteral("↓"), P::falling};
    // Any other text, the empty one included, counts as stable.
    return {QStringLiteral("Stabile"), QStringLiteral("—"), AppColors::grey500};
}

std::optional<qint64> photoId(const QJsonValue& value)
{
    if (value.isDouble()) {
        const double d = value.toDouble();
        // JSON numbers arrive as doubles, which hold whole numbers exactly only up to 2^53, about
        // 9.007e15; the bound stays just below that, so the cast loses nothing. 12.0 gives 12,
        // 12.5 gives nothing.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15)
            return qint64(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        // Text goes straight to a 64-bit integer and so is not held to the bound above. " 42 "
        // gives 42, "42.0" gives nothing.
        const qint64 id = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return id;
    }
    return std::nullopt;
}

QString resolvePhotoUrl(const QString& path, const QString& apiBase)
{
    // Without this test an empty path would come back as the bare API base, which looks like a
    // real address.
    if (path.isEmpty())
        return {};
    if (path.startsWith(QLatin1String("http")))
        return path;
    // Nothing is put between the two parts, so the slash has to come from the path or the base.
    return apiBase + path;
}

} // namespace progressdata

using namespace progressdata;

namespace {

QString pillStyle(const QColor& fg, const QColor& bg)
{
    // HexArgb keeps the alpha; plain name() would turn the faint pill backgrounds into solid ones.
    return QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; "
                          "padding: 4px 12px; font-size: 12px; font-weight: 700; }")
        .arg(fg.name(QColor::HexArgb), bg.name(QColor::HexArgb));
}

} // namespace

ProgressPage::ProgressPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_timers(container.read(progressChartTimersProvider))
{
    setObjectName(QStringLiteral("progressPage"));
    // A QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#progressPage { background: %1; }").arg(AppColors::background.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    CenteredScrollOptions options;
    options.maxWidth = 640;
    options.margins = QMargins(16, 0, 16, 24);
    m_scaffold = new PageScaffold(QStringLiteral("I Miei Progressi"), this, options);
    m_scaffold->setBackVisible(true);
    connect(m_scaffold, &PageScaffold::backRequested, this, [this] {
        if (const auto nav = m_container.read(appNavigatorProvider))
            nav->pop();
    });
    outer->addWidget(m_scaffold);
    QVBoxLayout* body = m_scaffold->body();
    body->setSpacing(12);

    body->addWidget(sectionHeader(QStringLiteral("PESO"), QStringLiteral("+ Registra"),
                                  [this] { fireAndForget(showAddWeightDialog(), "[Progress]"); }));
    m_weightChips = periodChips(QStringLiteral("weightPeriod_"), m_weightPeriod,
                                [this](const QString& p) { setWeightPeriod(p); });
    body->addWidget(m_weightChips);
    // The box is a layout of its own, so a rebuild can empty it while the header and the chips
    // above stay in place.
    m_weightBox = new QVBoxLayout;
    body->addLayout(m_weightBox);

    body->addWidget(sectionHeader(QStringLiteral("FOTO FISICO"), QStringLiteral("Aggiungi"),
                                  [this] { fireAndForget(pickAndUploadPhoto(), "[Progress]"); }));
    m_photoBox = new QVBoxLayout;
    body->addLayout(m_photoBox);

    body->addWidget(sectionHeader(QStringLiteral("FORZA"), {}, {}));
    m_strengthChips = periodChips(QStringLiteral("strengthPeriod_"), m_strengthPeriod,
                                  [this](const QString& p) { setStrengthPeriod(p); });
    body->addWidget(m_strengthChips);
    m_strengthBox = new QVBoxLayout;
    body->addLayout(m_strengthBox);
    body->addStretch(1);

    // The boxes must exist before this point, since the rebuilds fill them. The weight flag starts
    // as true, so its card opens with a spinner.
    rebuildWeight();
    rebuildPhotos();
    rebuildStrength();

    fireAndForget(loadPhotos(), "[Progress]");
    fireAndForget(loadWeight(), "[Progress]");
    fireAndForget(loadStrength(), "[Progress]");

    // The providers only tell that something changed; the figures come from the calls above.
    auto first = std::make_shared<bool>(true);
    // The first call is skipped because a load has just been started above. The flag sits behind a
    // shared_ptr so that copies of the callback share it.
    m_container.watch<QJsonObject>(physiquePhotosProvider, this, [this, first](const AsyncValue<QJsonObject>& v) {
        if (*first) {
            *first = false;
            return;
        }
        // Data still being refreshed is the old data; loading waits for the settled state.
        if (v.status == AsyncValue<QJsonObject>::Status::Data && !v.isRefreshing)
            fireAndForget(loadPhotos(), "[Progress]");
    });
    followWeightProvider();
}

ProgressPage::~ProgressPage() = default;

// The provider is keyed by period, so a new period needs a new watch. Each watch hangs on a small
// QObject of its own, and deleting that object lets go of the old period without touching the
// page's other watch. On the first call the pointer is null, which delete accepts.
void ProgressPage::followWeightProvider()
{
    delete m_weightWatch;
    auto* watch = new QObject(this);
    m_weightWatch = watch;
    auto first = std::make_shared<bool>(true);
    m_container.watch<QJsonObject>(weightHistoryProvider(m_weightPeriod), watch,
                                   [this, first](const AsyncValue<QJsonObject>& v) {
                                       if (*first) {
                                           *first = false;
                                           return;
                                       }
                                       if (v.status == AsyncValue<QJsonObject>::Status::Data && !v.isRefreshing)
                                           fireAndForget(loadWeight(), "[Progress]");
                                   });
}

void ProgressPage::snack(const QString& text, bool isError)
{
    ::showSnack(this, text, isError);
}

// An empty action gives a row with only the title, and onAction is then not used.
QWidget* ProgressPage::sectionHeader(const QString& title, const QString& action,
                                     std::function<void()> onAction)
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 12, 0, 0);
    h->addWidget(progressui::text(title, AppColors::grey500, 12, 700, row));
    h->addStretch(1);
    if (!action.isEmpty()) {
        auto* pill = new QPushButton(action, row);
        // The name joins prefix and title, for example "sectionAction_PESO", so changing a title
        // also changes the name by which its button is found.
        pill->setObjectName(QStringLiteral("sectionAction_") + title);
        pill->setCursor(Qt::PointingHandCursor);
        pill->setStyleSheet(pillStyle(AppColors::primary, AppColors::withOpacity(AppColors::primary, 0.15)));
        connect(pill, &QPushButton::clicked, this, std::move(onAction));
        h->addWidget(pill);
    }
    return row;
}

// The selected look is fixed when the row is built, so the period setters replace the whole row
// instead of restyling it. Buttons are named prefix plus key, such as "weightPeriod_week".
QWidget* ProgressPage::periodChips(const QString& objectPrefix, const QString& selected,
                                   std::function<void(const QString&)> onChip)
{
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    const QList<std::pair<QString, QString>> chips{{QStringLiteral("week"), QStringLiteral("Sett")},
                                                   {QStringLiteral("month"), QStringLiteral("Mese")},
                                                   {QStringLiteral("year"), QStringLiteral("Anno")}};
    for (const auto& chip : chips) {
        auto* b = new QPushButton(chip.second, row);
        b->setObjectName(objectPrefix + chip.first);
        b->setCursor(Qt::PointingHandCursor);
        const bool on = chip.first == selected;
        b->setProperty("selected", on);
        b->setStyleSheet(pillStyle(on ? AppColors::onPrimary : AppColors::textSecondary,
                                   on ? AppColors::primary : AppColors::white(0.06)));
        // The click handler runs long after the local list of chips is gone, so it needs its own
        // copy of the key.
        const QString value = chip.first;
        connect(b, &QPushButton::clicked, this, [onChip, value] { onChip(value); });
        h->addWidget(b);
    }
    h->addStretch(1);
    return row;
}

// The new period is stored first because the chips, the watch and the load below read it from the
// member. Tapping the period already chosen loads again but keeps the current watch.
void ProgressPage::setWeightPeriod(const QString& period)
{
    const bool changed = period != m_weightPeriod;
    m_weightPeriod = period;
    auto* chips = periodChips(QStringLiteral("weightPeriod_"), m_weightPeriod,
                              [this](const QString& p) { setWeightPeriod(p); });
    m_scaffold->body()->replaceWidget(m_weightChips, chips);
    // This runs inside the click of a button in the old row. Deleting the row at once would
    // destroy the sender while its signal is still being handled.
    m_weightChips->deleteLater();
    m_weightChips = chips;
    m_weightLoading = true;
    rebuildWeight();
    if (changed)
        followWeightProvider();
    fireAndForget(loadWeight(), "[Progress]");
}

// Works like the weight setter, but strength has no provider watch to move, so the load started
// here is what brings the new figures.
void ProgressPage::setStrengthPeriod(const QString& period)
{
    m_strengthPeriod = period;
    auto* chips = periodChips(QStringLiteral("strengthPeriod_"), m_strengthPeriod,
                              [this](const QString& p) { setStrengthPeriod(p); });
    m_scaffold->body()->replaceWidget(m_strengthChips, chips);
    m_strengthChips->deleteLater();
    m_strengthChips = chips;
    m_strengthLoading = true;
    rebuildStrength();
    fireAndForget(loadStrength(), "[Progress]");
}

QCoro::Task<> ProgressPage::loadWeight()
{
    QPointer<ProgressPage> self(this);
    // The period is copied before waiting, so it can be compared with the one chosen when the
    // answer arrives.
    const QString period = m_weightPeriod;
    std::shared_ptr<ClientAccountOps> ops = m_container.read(clientAccountOpsProvider);
    std::optional<QJsonObject> answer;
    try {
        // An exception leaves answer empty, and the code below treats that as a failed load.
        answer = co_await ops->getWeightHistory(period);
    } catch (...) {
    }
    if (!self)
        co_return;
    // An answer for a period no longer chosen would show the wrong window under the chips.
    if (period != m_weightPeriod) {
        // Tapping week and then year drops a late week answer here. The loading flag stays set, so
        // the spinner turns until the answer for year arrives.
        m_weightDropped.append(period);
        co_return;
    }
    // A failed load keeps the response already held, yet the flag is still cleared so that the
    // spinner ends.
    if (answer)
        m_weightResponse = *answer;
    m_weightLoading = false;
    rebuildWeight();
}

QCoro::Task<> ProgressPage::loadStrength()
{
    QPointer<ProgressPage> self(this);
    const QString period = m_strengthPeriod;
    std::shared_ptr<ClientAccountOps> ops = m_container.read(clientAccountOpsProvider);
    std::optional<StrengthProgressAnswer> answer;
    try {
        answer = co_await ops->getStrengthProgressInOrder(period);
    } catch (...) {
    }
    // The pointer must be tested first, since reading m_strengthPeriod needs a living page.
    if (!self || period != m_strengthPeriod)
        co_return;
    if (answer) {
        m_strengthResponse = answer->data;
        // QJsonObject sorts its keys, so the order the server sent has to be kept in a list beside
        // the data.
        m_strengthOrder = answer->categoryOrder;
    }
    m_strengthLoading = false;
    rebuildStrength();
}

// Draws the card from scratch in one of three forms: a spinner while loading, the top row with a
// hint when there are no readings, or the top row with chart and captions. It reads only stored
// state, so it can be called at any time after the box exists.
void ProgressPage::rebuildWeight()
{
    progressui::clear(m_weightBox);
    QVBoxLayout* col = nullptr;
    QWidget* card = progressui::card(this, &col, QStringLiteral("progressCard"));
    m_weightBox->addWidget(card);
    if (m_weightLoading) {
        col->addWidget(progressui::spinner(card));
        return;
    }
    const WeightSeries series = readWeightHistory(m_weightResponse);
    std::optional<qreal> profileWeight;
    // Both the state and the value inside it may be absent. The profile weight then stays empty,
    // and an empty series shows "Nessun dato".
    if (AsyncState<ClientProfile>* s = m_container.existingState(clientDataProvider))
        if (s->value().value)
            profileWeight = s->value().value->weight;
    const WeightSummary summary = summarise(series, profileWeight);

    auto* top = new QHBoxLayout;
    if (!summary.current) {
        top->addWidget(progressui::text(QStringLiteral("Nessun dato"), AppColors::grey500, 16, 600, card,
                                     QStringLiteral("progressCurrentWeight")));
    } else {
        top->addWidget(progressui::text(kg(*summary.current), AppColors::text, 26, 800, card,
                                     QStringLiteral("progressCurrentWeight")));
        if (summary.badge) {
            const QColor c = summary.tone == WeightSummary::Tone::neutral ? AppColors::grey500
                             : summary.tone == WeightSummary::Tone::towards ? P::lower
                                                                            : P::falling;
            QLabel* badge = progressui::text(*summary.badge, c, 12, 700, card, QStringLiteral("progressWeightBadge"));
            badge->setProperty("toneColor", c);
            // The badge style is appended because setStyleSheet() replaces the whole sheet and
            // would drop the text style set before.
            badge->setStyleSheet(badge->styleSheet() +
                                 QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 2px 8px; }")
                                     .arg(AppColors::withOpacity(c, 0.15).name(QColor::HexArgb)));
            top->addWidget(badge);
        }
    }
    top->addStretch(1);
    auto* goal = new QPushButton(QStringLiteral("⚑ ") + (series.goal ? kg(*series.goal) : QStringLiteral("Obiettivo")), card);
    goal->setObjectName(QStringLiteral("progressGoalChip"));
    goal->setCursor(Qt::PointingHandCursor);
    goal->setStyleSheet(pillStyle(P::lower, AppColors::withOpacity(P::lower, 0.12)));
    connect(goal, &QPushButton::clicked, this, [this] { fireAndForget(showSetGoalDialog(), "[Progress]"); });
    top->addWidget(goal);
    col->addLayout(top);

    if (series.values.isEmpty()) {
        // With a profile weight the top row already shows a number, so the hint asks for an entry
        // on another day instead of a first one.
        QLabel* hint = progressui::text(profileWeight ? QStringLiteral("Registra di nuovo il peso in un altro giorno per vedere il grafico")
                                                   : QStringLiteral("Registra il peso per vedere il grafico"),
                                     AppColors::grey500, 12, 400, card, QStringLiteral("progressWeightHint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        hint->setStyleSheet(hint->styleSheet() + QStringLiteral("QLabel { font-style: italic; padding: 16px; }"));
        col->addWidget(hint);
        return;
    }
    // The chart calls its maker on later repaints, when series no longer exists, so the lambda
    // captures copies.
    const QList<qreal> values = series.values;
    const std::optional<qreal> goalKg = series.goal;
    const QStringList captions = series.captions;
    auto* chart = new InteractiveChart(
        120,
        [values, goalKg, captions](std::optional<QPointF> at) {
            return std::unique_ptr<ProgressChartPainter>(new WeightChartPainter(values, goalKg, captions, at));
        },
        m_timers, card);
    chart->setObjectName(QStringLiteral("progressWeightChart"));
    m_weightChart = chart;
    col->addWidget(chart);
    if (!captions.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->addWidget(progressui::text(captions.first(), AppColors::grey500, 10, 400, card, QStringLiteral("progressFirstCaption")));
        row->addStretch(1);
        // The stretches on both sides hold the goal between the first and last captions.
        if (goalKg) {
            row->addWidget(progressui::text(QStringLiteral("Obiettivo: ") + kg(*goalKg), P::lower, 10, 600, card,
                                         QStringLiteral("progressGoalCaption")));
            row->addStretch(1);
        }
        // With a single reading the first and last captions are the same, and the date would
        // appear twice.
        if (captions.size() >= 2)
            row->addWidget(progressui::text(captions.last(), AppColors::grey500, 10, 400, card, QStringLiteral("progressLastCaption")));
        col->addLayout(row);
    }
}

QCoro::Task<> ProgressPage::showAddWeightDialog()
{
    QPointer<ProgressPage> self(this);
    const std::optional<qreal> kgValue =
        co_await askDecimal(this, QStringLiteral("Registra Peso"), QString(), QStringLiteral("75.0"), AppColors::primary);
    if (!self || !kgValue)
        co_return;
    std::shared_ptr<ClientAccountOps> ops = m_container.read(clientAccountOpsProvider);
    // The page may be closed while the weight is being saved. This reference lives in the
    // coroutine, so the container can be reached without going through the page; the container
    // itself must outlive the call.
    ProviderContainer& container = m_container;
    bool ok = true;
    try {
        co_await ops->logWeight(*kgValue);
    } catch (...) {
        ok = false;
    }
    // This comes before the page check on purpose: the weight is saved even if the page is gone,
    // and other users of these providers need to hear of it. A new reading can fall into all three
    // periods, and the profile carries a weight too.
    if (ok) {
        container.invalidate(weightHistoryProvider(QStringLiteral("week")));
        container.invalidate(weightHistoryProvider(QStringLiteral("month")));
        container.invalidate(weightHistoryProvider(QStringLiteral("year")));
        container.invalidate(clientDataProvider);
    }
    if (!self)
        co_return;
    if (!ok) {
        snack(QStringLiteral("Errore nel salvataggio"), true);
        co_return;
    }
    snack(QStringLiteral("Peso registrato: ") + kg(*kgValue));
    // The flag has to be set before the rebuild, or the card would redraw the old figures instead
    // of the spinner.
    m_weightLoading = true;
    rebuildWeight();
    fireAndForget(loadWeight(), "[Progress]");
}

QCoro::Task<> ProgressPage::showSetGoalDialog()
{
    QPointer<ProgressPage> self(this);
    const WeightSeries series = readWeightHistory(m_weightResponse);
    // The prefill uses a point and one decimal, which parseDecimal reads back: a goal of 70
    // appears as "70.0". Without a goal the field starts empty and shows only its hint.
    const QString prefill = series.goal ? QString::number(*series.goal, 'f', 1) : QString();
    const std::optional<qreal> goal =
        co_await askDecimal(this, QStringLiteral("Obiettivo Peso"), prefill, QStringLiteral("70.0"), P::lower);
    // Cancelling ends here, so an existing goal is left as it was.
    if (!self || !goal)
        co_return;
    std::shared_ptr<ClientAccountOps> ops = m_container.read(clientAccountOpsProvider);
    bool ok = true;
    try {
        co_await ops->setWeightGoal(*goal);
    } catch (...) {
        ok = false;
    }
    if (!self)
        co_return;
    if (!ok) {
        snack(QStringLiteral("Errore"), true);
        co_return;
    }
    snack(QStringLiteral("Obiettivo: ") + kg(*goal));
    // The goal arrives inside the weight history answer, so loading that again updates the chip,
    // the badge tone and the chart together.
    m_weightLoading = true;
    rebuildWeight();
    fireAndForget(loadWeight(), "[Progress]");
}
