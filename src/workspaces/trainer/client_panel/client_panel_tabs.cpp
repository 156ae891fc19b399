// The "Allenamenti" and "Forza" tabs of the client panel, rebuilt from its state.
#include "workspaces/trainer/client_panel/client_workout_log_panel.h"

#include "core/platform/clock.h"
#include "core/theme/progress_colors.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "kit/app_loader.h"
#include "kit/app_overlay.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "workspaces/trainer/client_panel/client_panel_format.h"
#include "workspaces/trainer/client_panel/progress_geometry.h"
#include "workspaces/trainer/client_panel/progress_painters.h"
#include "workspaces/trainer/trainer_service.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The colour goes into the style sheet as #AARRGGBB, so a translucent theme colour keeps its
// alpha; QColor::name() without a format would drop it. The transparent background lets the card
// behind show through. Most callers pass no parent and rely on the layout to give the label one.
QLabel* panelTabLabel(const QString& text, qreal size, int weight, const QColor& color,
                      QWidget* parent = nullptr)
{
    auto* l = new QLabel(text, parent);
    l->setFont(AppTheme::font(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return l;
}

QScrollArea* panelTabScroll(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // QScrollArea::setWidget switches on autoFillBackground for the content, which would paint a
    // solid sheet over the card. The second selector reaches that content widget: the viewport is
    // the first QWidget below the scroll area, the content is the next.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setWidget(content);
    return scroll;
}

// Replaces page 1 of a spinner/content stack.
void panelTabSetContent(QStackedWidget* stack, QWidget* content)
{
    // Page 0 is the spinner put there by the constructor, so a count of 1 means no content has
    // been built yet and there is nothing to take out.
    if (stack->count() > 1) {
        QWidget* old = stack->widget(1);
        stack->removeWidget(old);
        // The old page is often the one whose row was just clicked, and that row's handler is
        // still on the call stack. Deferring the deletion to the event loop keeps the row and its
        // stored callback alive until the handler has returned. A plain delete here would destroy
        // them while they run.
        old->deleteLater();
    }
    stack->addWidget(content);
}

// The fallback stands in for a value that is absent, null or not a string. A string that is
// present but empty is returned as it is, so a name of "" shows blank and not the fallback.
QString panelTabText(const QJsonObject& o, const char* key, const QString& missing = {})
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : missing;
}

QString panelTabWhole(const QJsonValue& v)
{
    return v.isDouble() ? QString::number(static_cast<long long>(v.toDouble())) : QString();
}

class ClickRow : public QWidget {
public:
    explicit ClickRow(std::function<void()> onClick, QWidget* parent = nullptr)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Labels and icons inside the row do not handle mouse events, so a release over them travels
    // up to this widget. A button inside the row consumes its own left click, and the row's
    // callback does not run for it.
    void mouseReleaseEvent(QMouseEvent*) override
    {
        if (m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

// ---- Allenamenti -------------------------------------------------------------------------

void ClientWorkoutLogPanel::rebuildWorkoutsTab()
{
    // Only the split decides whether the whole tab waits. The history has its own flag and draws
    // its own loader inside its section, so a slow workout log does not hold back the split. Any
    // earlier content page stays in the stack, hidden, until the next full rebuild.
    if (m_loadingSplit) {
        m_workoutsStack->setCurrentIndex(0);
        return;
    }
    // The page is built afresh from the members each time, so nothing stored in a widget survives.
    // Whatever must outlast a rebuild, such as which sections and days are open, has to live in
    // the panel itself.
    auto* content = new QWidget;
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(0, 8, 0, 8);
    l->setSpacing(12);
    // An empty optional covers both a client without a split and a first load that failed, because
    // loadAssignedSplit leaves the member untouched on an error.
    l->addWidget(m_assignedSplit ? buildAssignedSplitSection() : buildNoSplitCard());
    l->addWidget(buildHistorySection());
    l->addStretch();
    panelTabSetContent(m_workoutsStack, panelTabScroll(content));
    // Taking out the old page 1 leaves the spinner as the remaining page, so the index has to be
    // set again after the new page is in.
    m_workoutsStack->setCurrentIndex(1);
}

QWidget* ClientWorkoutLogPanel::buildNoSplitCard()
{
    auto* card = new GlassCard;
    card->setObjectName(QStringLiteral("noSplitCard"));
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setSpacing(8);
    l->addWidget(new IconsaxIcon(QStringLiteral("dumbbell"), 32, AppColors::primary), 0,
                 Qt::AlignHCenter);
    auto* title = panelTabLabel(QStringLiteral("Nessun split assegnato"), 14, 700, AppColors::text);
    title->setAlignment(Qt::AlignCenter);
    l->addWidget(title);
    auto* text = panelTabLabel(
        QStringLiteral("Assegna uno split al cliente per programmare i suoi allenamenti."), 12, 400,
        AppColors::textSecondary);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    l->addWidget(text);
    auto* button = new QPushButton(QStringLiteral("+  Assegna split"));
    button->setObjectName(QStringLiteral("assignSplitButton"));
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 12px; padding: 10px; font-weight: 600; }")
                              .arg(AppColors::primary.name(), AppColors::onPrimary.name()));
    // The coroutine is detached by start, so this handler returns at the first wait and the event
    // loop keeps running while the list loads and the sheet is open.
    connect(button, &QPushButton::clicked, this, [this] { start(openAssignSplitSheet()); });
    l->addWidget(button);
    card->setChild(body);
    return card;
}

// The caller must have checked that m_assignedSplit holds a value, since it is dereferenced
// straight away. The header is drawn in both states; the day cards are built only while the
// section is expanded.
QWidget* ClientWorkoutLogPanel::buildAssignedSplitSection()
{
    const QJsonObject split = *m_assignedSplit;
    auto* card = new GlassCard;
    card->setObjectName(QStringLiteral("assignedSplitSection"));
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setSpacing(8);

    auto* header = new ClickRow([this] { toggleSplit(); });
    header->setObjectName(QStringLiteral("splitHeader"));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new IconsaxIcon(QStringLiteral("dumbbell"), 20, AppColors::primary));
    auto* titles = new QVBoxLayout;
    titles->addWidget(panelTabLabel(panelTabText(split, "name", QStringLiteral("Split")), 14, 700,
                                    AppColors::text));
    // A missing, null or empty expiry date falls back to the general weekly caption, so the date
    // formatter is called only with some text.
    const QString expiry = panelTabText(split, "expiry_date");
    titles->addWidget(panelTabLabel(expiry.isEmpty()
                                        ? QStringLiteral("Programma settimanale")
                                        : QStringLiteral("Scade il ") + shownDate(expiry),
                                    11, 400, AppColors::textSecondary));
    h->addLayout(titles, 1);
    auto* change = new QPushButton(QStringLiteral("⇄ Cambia"));
    change->setObjectName(QStringLiteral("changeSplitButton"));
    change->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; font-weight: 600; }")
                              .arg(AppColors::primary.name()));
    // This button sits inside the clickable header but consumes its own left click, so changing
    // the split does not also fold or unfold the section.
    connect(change, &QPushButton::clicked, this, [this] { start(openAssignSplitSheet()); });
    h->addWidget(change);
    h->addWidget(panelTabLabel(m_splitExpanded ? QStringLiteral("▴") : QStringLiteral("▾"), 14,
                               400, AppColors::textSecondary));
    l->addWidget(header);

    if (m_splitExpanded) {
        // If "days" is absent or not an array, toArray gives an empty array and the section shows
        // just its header.
        for (const QJsonValue& d : split.value(QStringLiteral("days")).toArray())
            l->addWidget(buildSplitDayCard(d.toObject()));
    }
    card->setChild(body);
    return card;
}

// Builds one day of the split in one of two shapes. A rest day is a plain widget with an italic
// caption and no reaction to clicks; a training day is a clickable row with an exercise count and
// an arrow, followed by its exercises when open.
QWidget* ClientWorkoutLogPanel::buildSplitDayCard(const QJsonObject& day)
{
    const QString dayName = panelTabText(day, "day_name");
    // Comparing with a JSON true means that a missing, null or non-boolean "is_rest" counts as a
    // training day.
    const bool rest = day.value(QStringLiteral("is_rest")) == QJsonValue(true);
    const QJsonArray exercises = day.value(QStringLiteral("exercises")).toArray();
    // Open days are remembered by day_name, not by position, so they stay open when the tab is
    // rebuilt. Two days with the same name would open and close together.
    const bool expanded = !rest && m_expandedDays.contains(dayName);

    // The name is captured by value because the callback runs long after this function has
    // returned.
    QWidget* card = rest ? new QWidget : new ClickRow([this, dayName] { toggleDay(dayName); });
    card->setObjectName(QStringLiteral("splitDay"));
    card->setProperty("dayName", dayName);
    card->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name so that the background and the coloured left border stay
    // on the card itself. Without the selector, the child labels would inherit the same
    // declarations and draw their own borders.
    card->setStyleSheet(QStringLiteral("#splitDay { background: %1; border-radius: 10px; border-left: 3px solid %2; }")
                            .arg(AppColors::white(0.04).name(QColor::HexArgb),
                                 rest ? AppColors::grey600.name() : AppColors::primary.name()));
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(12, 8, 12, 8);
    auto* row = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(panelTabLabel(panelTabText(day, "day_label", dayName), 12, 700, AppColors::text));
    QLabel* title = rest ? panelTabLabel(QStringLiteral("Riposo"), 11, 400, AppColors::textSecondary)
                         : panelTabLabel(panelTabText(day, "workout_title"), 11, 400,
                                         AppColors::textSecondary);
    if (rest) {
        QFont f = title->font();
        f.setItalic(true);
        title->setFont(f);
    }
    titles->addWidget(title);
    row->addLayout(titles, 1);
    if (!rest) {
        row->addWidget(panelTabLabel(clientpanel::countText(exercises.size(), "esercizio", "esercizi"),
                                     11, 400, AppColors::textSecondary));
        row->addWidget(panelTabLabel(expanded ? QStringLiteral("▴") : QStringLiteral("▾"), 12, 400,
                                     AppColors::textSecondary));
    }
    l->addLayout(row);
    if (expanded) {
        if (exercises.isEmpty())
            l->addWidget(panelTabLabel(QStringLiteral("Nessun esercizio in questo workout."), 11,
                                       400, AppColors::textSecondary));
        for (const QJsonValue& e : exercises) {
            const QJsonObject ex = e.toObject();
            auto* er = new QHBoxLayout;
            er->addWidget(panelTabLabel(panelTabText(ex, "name", QStringLiteral("Esercizio")), 11,
                                        500, AppColors::text), 1);
            const QString sets = panelTabWhole(ex.value(QStringLiteral("sets")));
            const QString reps = panelTabWhole(ex.value(QStringLiteral("reps")));
            // Sets and reps are shown as a pair or not at all: 4 and 10 give "4 × 10", while 4
            // with no numeric reps shows nothing, as a lone figure would be ambiguous.
            if (!sets.isEmpty() && !reps.isEmpty())
                er->addWidget(panelTabLabel(sets + QStringLiteral(" × ") + reps, 11, 600,
                                            AppColors::primary));
            const QString restSecs = panelTabWhole(ex.value(QStringLiteral("rest")));
            if (!restSecs.isEmpty())
                er->addWidget(panelTabLabel(restSecs + QLatin1Char('s'), 11, 400,
                                            AppColors::textSecondary));
            l->addLayout(er);
        }
    }
    return card;
}

// Builds the history card, which can be in one of four states: folded, loading, empty or listing
// sessions. Sessions appear in the order in which the log holds them; no sorting is done here.
QWidget* ClientWorkoutLogPanel::buildHistorySection()
{
    auto* card = new GlassCard;
    card->setObjectName(QStringLiteral("historySection"));
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    auto* header = new ClickRow([this] { toggleHistory(); });
    header->setObjectName(QStringLiteral("historyHeader"));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(panelTabLabel(QStringLiteral("⟲"), 14, 400, AppColors::primary));
    h->addWidget(panelTabLabel(QStringLiteral("Storico allenamenti"), 13, 700, AppColors::text), 1);
    // Until the log has arrived it is empty, and a count would claim zero sessions, so the label
    // is left out while loading.
    if (!m_loadingWorkouts) {
        auto* count = panelTabLabel(clientpanel::countText(m_workoutLog.size(), "sessione", "sessioni"),
                                    11, 400, AppColors::textSecondary);
        count->setObjectName(QStringLiteral("historyCount"));
        h->addWidget(count);
    }
    h->addWidget(panelTabLabel(m_historyExpanded ? QStringLiteral("▴") : QStringLiteral("▾"), 12,
                               400, AppColors::textSecondary));
    l->addWidget(header);
    if (m_historyExpanded) {
        auto* area = new QStackedWidget;
        area->setObjectName(QStringLiteral("historyArea"));
        area->setMaximumHeight(420);
        if (m_loadingWorkouts) {
            area->addWidget(new AppLoader);
        } else if (m_workoutLog.isEmpty()) {
            area->addWidget(panelTabLabel(QStringLiteral("Nessun allenamento completato"), 12, 400,
                                          AppColors::textSecondary));
        } else {
            auto* list = new QWidget;
            auto* ll = new QVBoxLayout(list);
            ll->setContentsMargins(0, 0, 0, 0);
            for (const QJsonValue& s : m_workoutLog)
                ll->addWidget(buildDayCard(s.toObject()));
            ll->addStretch();
            area->addWidget(panelTabScroll(list));
            // A scroll area nested in the tab's own scroll area would otherwise be squeezed to a
            // small height. The minimum follows the list up to the cap: a list 150 pixels high
            // gets 150, one of 900 gets 420 and scrolls inside. The number must match the maximum
            // height set above.
            area->setMinimumHeight(std::min(420, list->sizeHint().height()));
        }
        l->addWidget(area);
    }
    card->setChild(body);
    return card;
}

QWidget* ClientWorkoutLogPanel::buildDayCard(const QJsonObject& session)
{
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("sessionCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#sessionCard { background: %1; border-radius: 10px; }")
                            .arg(AppColors::white(0.04).name(QColor::HexArgb)));
    auto* l = new QVBoxLayout(card);
    l->setContentsMargins(10, 8, 10, 8);
    const QJsonArray exercises = session.value(QStringLiteral("exercises")).toArray();
    auto* h = new QHBoxLayout;
    h->addWidget(new IconsaxIcon(QStringLiteral("calendar"), 14, AppColors::primary));
    // The clock gives UTC, so it is turned into local time before the date is taken. At 22:30 UTC
    // in a zone two hours ahead, it is already 00:30 of the next day, and the day label has to be
    // worked out against that day.
    const QDate today = now().toLocalTime().date();
    auto* day = panelTabLabel(clientpanel::sessionDayLabel(
                                  session.value(QStringLiteral("date")).toString(), today),
                              12, 700, AppColors::text);
    day->setObjectName(QStringLiteral("sessionDay"));
    h->addWidget(day, 1);
    h->addWidget(panelTabLabel(clientpanel::countText(exercises.size(), "esercizio", "esercizi"), 11,
                               400, AppColors::textSecondary));
    l->addLayout(h);
    for (const QJsonValue& e : exercises)
        l->addWidget(buildExerciseTile(e.toObject()));
    return card;
}

// Lays the sets out as a table whose columns depend on the exercise's metric type. Row 0 holds the
// headings, column 0 the set number, and the remaining cells are filled by looking at the heading
// above them.
QWidget* ClientWorkoutLogPanel::buildExerciseTile(const QJsonObject& exercise)
{
    auto* tile = new QWidget;
    tile->setObjectName(QStringLiteral("exerciseTile"));
    auto* l = new QVBoxLayout(tile);
    l->setContentsMargins(0, 4, 0, 4);
    const QJsonArray sets = exercise.value(QStringLiteral("sets")).toArray();
    auto* h = new QHBoxLayout;
    h->addWidget(panelTabLabel(panelTabText(exercise, "exercise_name", QStringLiteral("Sconosciuto")),
                               12, 600, AppColors::text), 1);
    h->addWidget(panelTabLabel(QString::number(sets.size()) + QStringLiteral(" set"), 11, 400,
                               AppColors::textSecondary));
    l->addLayout(h);

    const QString metric = panelTabText(exercise, "metric_type");
    const QStringList cols = clientpanel::setColumns(metric);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    // The set number column keeps a fixed minimum and gets no stretch, while the value columns
    // share the remaining width equally. This keeps the columns of neighbouring exercises lined up
    // when they have the same number of them.
    grid->setColumnMinimumWidth(0, 36);
    for (int c = 0; c < cols.size(); ++c) {
        auto* head = panelTabLabel(cols[c], 10, 600, AppColors::textHint);
        head->setObjectName(QStringLiteral("setColumn"));
        grid->addWidget(head, 0, c);
        if (c > 0)
            grid->setColumnStretch(c, 1);
    }
    // Row 0 is taken by the headings, so the first set goes to row 1, the second to row 2, and so
    // on, whatever their set_number says.
    int r = 1;
    for (const QJsonValue& sv : sets) {
        const QJsonObject set = sv.toObject();
        const QJsonValue number = set.value(QStringLiteral("set_number"));
        // A set without a number, or with a null one, keeps an empty badge; the row is still drawn
        // and its values stay in their columns.
        auto* badge = panelTabLabel(number.isUndefined() || number.isNull()
                                        ? QString()
                                        : clientpanel::asReceived(number),
                                    10, 700, AppColors::primary);
        grid->addWidget(badge, r, 0);
        for (int c = 1; c < cols.size(); ++c) {
            QString value;
            // The visible heading doubles as the key that picks the field and its formatter, so
            // these texts must match what setColumns returns, letter for letter. A heading that
            // matches none of the three is treated as distance, which is what a renamed column
            // would silently become.
            if (cols[c] == QLatin1String("Peso"))
                value = clientpanel::weightText(set.value(QStringLiteral("weight")));
            else if (cols[c] == QLatin1String("Rip."))
                value = clientpanel::plainText(set.value(QStringLiteral("reps")));
            else if (cols[c] == QLatin1String("Durata"))
                value = clientpanel::durationText(set.value(QStringLiteral("duration")));
            else
                value = clientpanel::distanceText(set.value(QStringLiteral("distance")));
            auto* cell = panelTabLabel(value, 11, 400, AppColors::text);
            cell->setObjectName(QStringLiteral("setValue"));
            grid->addWidget(cell, r, c);
        }
        ++r;
    }
    l->addLayout(grid);
    return tile;
}

// The flag is flipped first because the rebuild reads it to decide what to draw. The signal comes
// last, so listeners see the finished tab. The other two toggles follow the same order.
void ClientWorkoutLogPanel::toggleHistory()
{
    m_historyExpanded = !m_historyExpanded;
    rebuildWorkoutsTab();
    Q_EMIT stateChanged();
}

void ClientWorkoutLogPanel::toggleSplit()
{
    m_splitExpanded = !m_splitExpanded;
    rebuildWorkoutsTab();
    Q_EMIT stateChanged();
}

void ClientWorkoutLogPanel::toggleDay(const QString& dayName)
{
    // remove reports whether the name was in the set, so one call both tests and closes: an open
    // day is taken out, a closed one falls through to the insert.
    if (!m_expandedDays.remove(dayName))
        m_expandedDays.insert(dayName);
    rebuildWorkoutsTab();
    Q_EMIT stateChanged();
}

// Loads the trainer's splits, lets the user pick one in a bottom sheet, sends the assignment and
// reloads the client's split. The panel may be destroyed or switched to another client during each
// wait, so the code checks again after every one before it goes on.
QCoro::Task<> ClientWorkoutLogPanel::openAssignSplitSheet()
{
    // These locals live in the coroutine frame and outlast the panel. The guarded pointer tells
    // whether the panel still exists, the generation whether it still shows the same client, and
    // the shared pointer keeps the service alive during the calls.
    QPointer<ClientWorkoutLogPanel> self = this;
    const quint64 gen = m_generation;
    std::shared_ptr<TrainerService> service = m_service;
    const QString clientId = m_client.id;
    QJsonArray splits;
    try {
        splits = co_await service->getSplits();
    } catch (...) {
        if (self)
            snack(QStringLiteral("Impossibile caricare gli split"), true);
        co_return;
    }
    if (!self || m_generation != gen)
        co_return;

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("splitSheet"));
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(20, 12, 20, 20);
    l->addWidget(new SheetDragHandle, 0, Qt::AlignHCenter);
    l->addWidget(panelTabLabel(QStringLiteral("Scegli uno split"), 16, 700, AppColors::text));
    if (splits.isEmpty()) {
        auto* t = panelTabLabel(QStringLiteral("Nessuno split disponibile.\nCreane uno dalla sezione Allenamenti."),
                                12, 400, AppColors::textSecondary);
        t->setAlignment(Qt::AlignCenter);
        l->addWidget(t);
    } else {
        auto* list = new QWidget;
        auto* ll = new QVBoxLayout(list);
        ll->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < splits.size(); ++i) {
            const QJsonObject s = splits.at(i).toObject();
            // The row closes the sheet with its index in the list as the result. The sheet is
            // looked up at click time because it does not exist yet while these rows are being
            // built.
            auto* row = new ClickRow([content, i] {
                if (AppSheet* sheet = AppSheet::of(content))
                    sheet->close(i);
            });
            row->setObjectName(QStringLiteral("splitRow"));
            auto* h = new QHBoxLayout(row);
            h->addWidget(new IconsaxIcon(QStringLiteral("dumbbell"), 20, AppColors::primary));
            auto* titles = new QVBoxLayout;
            titles->addWidget(panelTabLabel(panelTabText(s, "name", QStringLiteral("—")), 13, 600,
                                            AppColors::text));
            const QJsonValue schedule = s.value(QStringLiteral("schedule"));
            // The schedule may come as an array or as an object, and in both cases its number of
            // entries is taken as the number of days: an object with three keys counts as 3. Any
            // other type, or none, counts as 0.
            const qsizetype days = schedule.isArray()    ? schedule.toArray().size()
                                   : schedule.isObject() ? schedule.toObject().size()
                                                         : 0;
            titles->addWidget(panelTabLabel(clientpanel::countText(int(days), "giorno", "giorni"),
                                            11, 400, AppColors::textSecondary));
            h->addLayout(titles, 1);
            h->addWidget(panelTabLabel(QStringLiteral("›"), 16, 400, AppColors::textSecondary));
            ll->addWidget(row);
        }
        ll->addStretch();
        l->addWidget(panelTabScroll(list), 1);
    }
    SheetOptions options;
    options.isScrollControlled = true;
    const QVariant chosen = co_await showAppBottomSheet(this, content, AppColors::surface, options);
    // An invalid variant means the sheet was closed without a choice. Validity is tested and not
    // the number, because 0 is the index of the first split.
    if (!self || m_generation != gen || !chosen.isValid())
        co_return;
    // The index still fits because it refers to this coroutine's own copy of the list, which
    // nothing changes while the sheet is open.
    const QJsonObject split = splits.at(chosen.toInt()).toObject();
    const QString name = split.value(QStringLiteral("name")).toString();

    // The flag puts the spinner over the whole tab, which also hides the assign and change buttons
    // until the request is over. From here on, each path that stays with this client has to lower
    // it again: the handler below on failure, loadAssignedSplit on success.
    m_loadingSplit = true;
    rebuildWorkoutsTab();
    Q_EMIT stateChanged();
    OJson body = OJson::object({{QStringLiteral("client_id"), clientId}});
    body.set(QStringLiteral("split_id"), OJson(split.value(QStringLiteral("id"))));
    try {
        co_await service->assignSplit(body);
    } catch (...) {
        if (!self)
            co_return;
        // After a switch to another client the flag belongs to that client's own load, and
        // lowering it here would end the new spinner too early.
        if (m_generation == gen) {
            m_loadingSplit = false;
            rebuildWorkoutsTab();
            Q_EMIT stateChanged();
        }
        snack(QStringLiteral("Assegnazione split fallita"), true);
        co_return;
    }
    if (!self || m_generation != gen)
        co_return;
    // The split is read back from the service, so the tab shows what was stored for the client and
    // not the entry picked from the list. This call also lowers the loading flag.
    co_await loadAssignedSplit();
    if (!self)
        co_return;
    snack(QStringLiteral("Split \"") + name + QStringLiteral("\" assegnato"), false);
}
