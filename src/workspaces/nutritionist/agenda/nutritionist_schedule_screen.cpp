/*
 * Shows the nutritionist's agenda one week at a time, with the appointments of the selected day
 * below a strip of seven days. The first day of the week and an index from 0 to 6 determine the
 * date shown; navigation changes them and calls refreshWeek(), which updates label, strip and
 * heading and then the list. Appointments arrive separately through a provider watch, which stores
 * the latest list and error state and calls refreshList(). Changing the day therefore filters the
 * list already held. The booking and availability editors open as sheets over the screen.
 */
#include "workspaces/nutritionist/agenda/nutritionist_schedule_screen.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "kit/draggable_sheet_frame.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/layout_breakpoint.h"
#include "kit/pull_refresh_area.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/nutritionist/agenda/nutritionist_agenda_rules.h"
#include "workspaces/nutritionist/agenda/nutritionist_agenda_text.h"
#include "workspaces/nutritionist/agenda/nutritionist_availability_editor.h"
#include "workspaces/nutritionist/agenda/nutritionist_booking_sheet.h"
#include "workspaces/nutritionist/nutritionist_provider.h"
#include "workspaces/nutritionist/shell/nutritionist_home_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace nutriagenda;

namespace {

// The values are the page indexes of m_list, so they must follow the order in which the
// constructor adds the pages. The names in shownState() follow the same order.
enum NutriAgendaListPage { agendaShimmerPage = 0, agendaErrorPage, agendaEmptyPage, agendaCardsPage };

QPushButton* nutriIconButton(const QString& icon, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setIcon(QIcon(IconsaxIcon::pixmap(icon, 20, AppColors::text)));
    b->setIconSize(QSize(20, 20));
    b->setFixedSize(38, 38);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 19px; }"
                                    " QPushButton:hover { background: %2; }")
                         .arg(nutriCss(AppColors::white(0.05)), nutriCss(AppColors::white(0.1))));
    return b;
}

// Both directions use the one back arrow; the forward button mirrors it horizontally, so the pair
// stays symmetrical.
QPushButton* nutriChevron(bool forward, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    QImage arrow = IconsaxIcon::pixmap(QStringLiteral("arrow-back"), 18, AppColors::textSecondary, 2).toImage();
    if (forward)
        arrow = arrow.mirrored(true, false);
    QPixmap pm = QPixmap::fromImage(arrow);
    // Tells Qt that two pixels of the image make one logical pixel, so the arrow stays sharp and
    // is not drawn at double size.
    pm.setDevicePixelRatio(2);
    b->setIcon(QIcon(pm));
    b->setIconSize(QSize(18, 18));
    b->setFixedSize(36, 36);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 18px; }"
                                    " QPushButton:hover { background: %1; }")
                         .arg(nutriCss(AppColors::white(0.06))));
    return b;
}

// One appointment: time and minutes, the status bar, the initial, the name over the status.
QWidget* nutriAppointmentCard(const QJsonObject& a, QWidget* parent)
{
    auto* card = new QFrame(parent);
    // The name does two jobs: the style sheet selects by it, and refreshList() and cardTexts()
    // find the cards by it. Renaming it in one place would leave old cards in the list.
    card->setObjectName(QStringLiteral("nutriAppointmentCard"));
    // The # selector limits the background and border to the card itself; a rule without it would
    // also reach the labels and the bar inside.
    card->setStyleSheet(QStringLiteral("#nutriAppointmentCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(nutriCss(AppColors::white(0.03)), nutriCss(AppColors::white(0.06))));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    auto* times = new QVBoxLayout;
    times->setSpacing(2);
    auto* time = StyledText::label(a.value(QLatin1String("start_time")).toString(), 15, 700,
                                   AppColors::text, card, StyledText::Option::fontInSheet);
    time->setObjectName(QStringLiteral("nutriCardTime"));
    time->setMinimumWidth(48);
    times->addWidget(time);
    // JSON numbers are doubles in Qt, so isDouble() means that a numeric duration is present. 45
    // shows "45 min"; a missing value or the text "45" hides the label instead of showing a false
    // zero.
    const QJsonValue duration = a.value(QLatin1String("duration"));
    auto* minutes = StyledText::label(
        duration.isDouble() ? QString::number(duration.toInt()) + QStringLiteral(" min")
                            : QString(),
        11, 400, AppColors::grey500, card, StyledText::Option::fontInSheet);
    minutes->setObjectName(QStringLiteral("nutriCardMinutes"));
    minutes->setVisible(duration.isDouble());
    times->addWidget(minutes);
    times->addStretch(1);
    row->addLayout(times);
    // One colour for the bar and the status word, so the two agree.
    const QColor status = statusColor(a);
    auto* bar = new QFrame(card);
    bar->setFixedWidth(3);
    bar->setMinimumHeight(36);
    bar->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px; border: none;").arg(nutriCss(status)));
    row->addWidget(bar);
    const QString name = clientName(a);
    auto* initial = new QLabel(initialOf(name), card);
    initial->setObjectName(QStringLiteral("nutriCardInitial"));
    initial->setAlignment(Qt::AlignCenter);
    initial->setFixedSize(40, 40);
    initial->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 15px; font-weight: 700; background: %2;"
                                          " border-radius: 10px; }")
                               .arg(nutriCss(AppColors::primary),
                                    nutriCss(AppColors::withOpacity(AppColors::primary, 0.12))));
    row->addWidget(initial);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* nameLabel = StyledText::label(QString(), 14, 600, AppColors::text, card,
                                        StyledText::Option::fontInSheet);
    nameLabel->setObjectName(QStringLiteral("nutriCardName"));
    // Cut to 360 pixels, measured with the same size and weight as the label so that the measure
    // fits what is drawn. A long name would otherwise widen the card's minimum width; the tooltip
    // keeps it whole.
    nameLabel->setText(QFontMetrics(AppTheme::font(14, 600)).elidedText(name, Qt::ElideRight, 360));
    nameLabel->setToolTip(name);
    texts->addWidget(nameLabel);
    auto* word =
        StyledText::label(statusWord(a), 12, 600, status, card, StyledText::Option::fontInSheet);
    word->setObjectName(QStringLiteral("nutriCardStatus"));
    texts->addWidget(word);
    row->addLayout(texts, 1);
    // cardTexts() reads the full name from here, as the label may hold a shortened one.
    card->setProperty("nutriName", name);
    return card;
}

// Awaits the sheet in a coroutine of its own, so the button handlers can start it and return their
// widget immediately.
QCoro::Task<> nutriAgendaOpenSheet(QWidget* context, QWidget* content)
{
    SheetOptions options;
    options.isScrollControlled = true;
    co_await showAppBottomSheet(context, content, AppColors::surface, options);
}

} // namespace

// --- NutriDayStrip

NutriDayStrip::NutriDayStrip(QWidget* parent)
    : QWidget(parent)
{
    // The fixed height matters to paintEvent(), which places the weekday, the number and the today
    // dot at fixed offsets from the top.
    setFixedHeight(64);
    setCursor(Qt::PointingHandCursor);
}

// Updates the dates at once but may let the highlight travel: m_selected is the chosen cell,
// m_fillAt the position where the fill is drawn, which can lie between two cells.
void NutriDayStrip::setWeek(const QDate& weekStart, int selected, const QDate& today)
{
    // Compared before m_weekStart is overwritten, otherwise it would be true every time.
    const bool sameWeek = weekStart == m_weekStart;
    m_weekStart = weekStart;
    m_today = today;
    const int from = m_selected;
    m_selected = selected;
    // The fill jumps when the week changes, when the selection is the same or when the strip is
    // hidden. Sliding across cells makes sense only between two days of one visible week.
    if (!sameWeek || from == selected || !isVisible()) {
        m_fillAt = selected;
        update();
        return;
    }
    // From cell 2 to cell 5 the value runs from 2.0 to 5.0 in 200 ms, fast at first and slower at
    // the end, with a repaint at each step. The animation deletes itself once it stops.
    auto* a = new QVariantAnimation(this);
    a->setDuration(200);
    a->setEasingCurve(QEasingCurve::OutCubic);
    a->setStartValue(qreal(from));
    a->setEndValue(qreal(selected));
    connect(a, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_fillAt = v.toReal();
        update();
    });
    a->start(QAbstractAnimation::DeleteWhenStopped);
}

// Gives today's position in the shown week, or -1 when it lies outside. Three days after the start
// gives 3; seven days after, or one day before, gives -1, which matches no cell in paintEvent().
int NutriDayStrip::todayCell() const
{
    const qint64 d = m_weekStart.daysTo(m_today);
    return d >= 0 && d < 7 ? int(d) : -1;
}

// With a width of 700 each cell is 100 wide, so index 2 gives x = 200 + 50 = 250, halfway down the
// strip.
QPoint NutriDayStrip::cellCenter(int index) const
{
    const qreal w = width() / 7.0;
    return QPoint(int(w * index + w / 2), height() / 2);
}

// Acts on release, so a press that is dragged off the strip before letting go selects nothing.
void NutriDayStrip::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    // The position is scaled to sevenths: at width 350, x = 120 gives 840 / 350 = 2.4, so cell 2.
    // The max avoids a division by zero and the clamp keeps the index within 0 to 6.
    Q_EMIT daySelected(std::clamp(int(e->position().x() * 7 / std::max(1, width())), 0, 6));
}

// Draws the fill first and the texts over it. Text colours follow m_selected, so they change
// immediately while the fill may still be sliding.
void NutriDayStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = width() / 7.0;
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::primary);
    // At width 350 a cell is 50 wide, so with m_fillAt at 2 the fill starts at x = 103 and is 44
    // wide, leaving 3 pixels on either side.
    p.drawRoundedRect(QRectF(w * m_fillAt + 3, 2, w - 6, height() - 4), 14, 14);
    const int today = todayCell();
    for (int i = 0; i < 7; ++i) {
        const QRectF cell(w * i, 0, w, height());
        const bool selected = i == m_selected, isToday = i == today;
        p.setPen(selected ? AppColors::onPrimary : AppColors::grey500);
        p.setFont(AppTheme::font(11, 500));
        p.drawText(QRectF(cell.left(), 8, w, 16), Qt::AlignCenter, shortWeekdayName(i));
        // Selected wins over today: on the filled cell a number in the primary colour would vanish
        // into the fill.
        p.setPen(selected ? AppColors::onPrimary : isToday ? AppColors::primary : AppColors::text);
        p.setFont(AppTheme::font(17, selected || isToday ? 700 : 400));
        // addDays() crosses month ends, so a week can read 30, 31, 1, 2 without further handling.
        p.drawText(QRectF(cell.left(), 26, w, 22), Qt::AlignCenter, QString::number(m_weekStart.addDays(i).day()));
        // The dot has the same colour as the fill, so it would be invisible on the selected cell
        // and is left out there.
        if (isToday && !selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::primary);
            p.drawEllipse(QPointF(cell.center().x(), 54), 2.5, 2.5);
        }
    }
}

// --- NutritionistScheduleScreen

NutritionistScheduleScreen::NutritionistScheduleScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
{
    setObjectName(QStringLiteral("NutritionistScheduleScreen"));
    // Week and day are set before the watch is registered, because its callback calls
    // refreshList(), which needs the selected date.
    const QDate now = today();
    m_weekStart = weekStartOf(now);
    m_selected = dayIndexOf(now);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(24, 16, 24, 8);
    bar->addWidget(StyledText::label(QStringLiteral("Agenda"), 22, 800, AppColors::text, this,
                                     StyledText::Option::fontInSheet));
    bar->addStretch(1);
    m_tune = nutriIconButton(QStringLiteral("filter"), QStringLiteral("Disponibilità"), this);
    m_tune->setObjectName(QStringLiteral("nutriAgendaTune"));
    connect(m_tune, &QPushButton::clicked, this, [this] { showAvailabilitySettings(); });
    bar->addWidget(m_tune);
    root->addLayout(bar);

    m_area = new PullRefreshArea(this);
    auto* outer = new QWidget;
    auto* outerRow = new QHBoxLayout(outer);
    outerRow->setContentsMargins(16, 0, 16, 0);
    auto* column = new QWidget(outer);
    // Keeps the agenda readable in a wide window: the column stops growing at 600 pixels.
    column->setMaximumWidth(600);
    outerRow->addWidget(column);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(0, 4, 0, 96); // room under the list for the add button
    col->setSpacing(10);
    auto* nav = new QHBoxLayout;
    auto* prev = nutriChevron(false, column);
    prev->setObjectName(QStringLiteral("nutriAgendaPrev"));
    connect(prev, &QPushButton::clicked, this, [this] { changeWeek(-1); });
    m_weekLabel = new QPushButton(column);
    m_weekLabel->setObjectName(QStringLiteral("nutriAgendaWeekLabel"));
    m_weekLabel->setCursor(Qt::PointingHandCursor);
    m_weekLabel->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                                              " font-size: 15px; font-weight: 700; }")
                                   .arg(nutriCss(AppColors::text)));
    connect(m_weekLabel, &QPushButton::clicked, this, [this] { goToToday(); });
    auto* next = nutriChevron(true, column);
    next->setObjectName(QStringLiteral("nutriAgendaNext"));
    connect(next, &QPushButton::clicked, this, [this] { changeWeek(1); });
    nav->addWidget(prev);
    nav->addWidget(m_weekLabel, 1);
    nav->addWidget(next);
    col->addLayout(nav);
    m_strip = new NutriDayStrip(column);
    connect(m_strip, &NutriDayStrip::daySelected, this, [this](int i) { selectDay(i); });
    col->addWidget(m_strip);
    m_heading = StyledText::label(QString(), 17, 700, AppColors::text, column,
                                  StyledText::Option::fontInSheet);
    m_heading->setObjectName(QStringLiteral("nutriAgendaHeading"));
    col->addSpacing(6);
    col->addWidget(m_heading);

    m_list = new QStackedWidget(column);
    // First of four pages; the shimmer, the error, the empty day and the cards are added in the
    // order of NutriAgendaListPage.
    m_list->addWidget(new ScheduleShimmer(6, m_list));
    m_errorLabel =
        StyledText::label(QStringLiteral("Errore nel caricamento"), 14, 500,
                          AppColors::textSecondary, m_list, StyledText::Option::fontInSheet);
    m_errorLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_list->addWidget(m_errorLabel);
    auto* empty = new QWidget(m_list);
    auto* emptyCol = new QVBoxLayout(empty);
    emptyCol->setContentsMargins(0, 40, 0, 0);
    emptyCol->setSpacing(6);
    emptyCol->addWidget(new IconsaxIcon(QStringLiteral("calendar"), 40, AppColors::grey600, empty), 0, Qt::AlignHCenter);
    auto* none = StyledText::label(QStringLiteral("Nessun appuntamento"), 15, 600, AppColors::text,
                                   empty, StyledText::Option::fontInSheet);
    none->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(none);
    auto* free = StyledText::label(QStringLiteral("Giornata libera"), 13, 400, AppColors::grey500,
                                   empty, StyledText::Option::fontInSheet);
    free->setAlignment(Qt::AlignCenter);
    emptyCol->addWidget(free);
    emptyCol->addStretch(1);
    m_list->addWidget(empty);
    m_cards = new QWidget(m_list);
    m_cardsCol = new QVBoxLayout(m_cards);
    m_cardsCol->setContentsMargins(0, 0, 0, 0);
    m_cardsCol->setSpacing(10);
    // The stretch stays the last item and pushes the cards to the top; refreshList() inserts new
    // cards just before it.
    m_cardsCol->addStretch(1);
    m_list->addWidget(m_cards);
    col->addWidget(m_list);
    col->addStretch(1);
    m_area->setWidget(outer);
    root->addWidget(m_area, 1);

    // A direct child of the screen outside any layout, so it floats over the list and does not
    // scroll with it. resizeEvent() gives it its place.
    m_add = new QPushButton(QStringLiteral("+"), this);
    m_add->setObjectName(QStringLiteral("nutriAgendaAdd"));
    m_add->setToolTip(QStringLiteral("Nuovo appuntamento"));
    m_add->setFixedSize(56, 56);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 28px;"
                                        " font-size: 28px; font-weight: 500; padding-bottom: 3px; }"
                                        " QPushButton:hover { background: %2; }")
                             .arg(nutriCss(AppColors::primary), nutriCss(AppColors::primaryHover)));
    connect(m_add, &QPushButton::clicked, this, [this] { showNewAppointmentSheet(); });
    m_add->raise();

    // Starts a new read but does not end the refresh indicator; the watch below does that once the
    // result is in.
    connect(m_area, &PullRefreshArea::refreshRequested, this, [this] {
        m_container.invalidate(nutritionistAppointmentsProvider);
        m_container.state(nutritionistAppointmentsProvider);
    });
    // The callback is held by the container, so it checks this pointer before touching the screen.
    QPointer<NutritionistScheduleScreen> self = this;
    container.watch(nutritionistAppointmentsProvider, this,
                    std::function<void(const AsyncValue<QJsonArray>&)>([self](const AsyncValue<QJsonArray>& v) {
                        if (!self)
                            return;
                        // A refetch keeps the cards shown until its list arrives.
                        if (v.hasValue())
                            self->m_appointments = *v.value;
                        // Both are overwritten at each notification, so a success after a failure
                        // clears the error and brings the cards back.
                        self->m_failed = v.hasError();
                        self->m_error = v.error;
                        // The indicator stays on while a first load or a refetch is running and
                        // stops for a value as well as for an error.
                        if (!v.isLoading() && !v.isRefreshing)
                            self->m_area->setRefreshing(false);
                        self->refreshList();
                    }));
    // Fills the label, strip, heading and list for the starting day; the widgets it writes to were
    // all created above.
    refreshWeek();
}

// Converts to local time before taking the date. At 23:30 UTC in a zone two hours ahead it is
// already 01:30 of the next day, and that day is the one to mark.
QDate NutritionistScheduleScreen::today() const
{
    return m_container.read(clockProvider)->nowUtc().toLocalTime().date();
}

// Moves by whole weeks, back when negative. m_selected is untouched, so a selected third day stays
// the third day of the new week.
void NutritionistScheduleScreen::changeWeek(int weeks)
{
    m_weekStart = m_weekStart.addDays(7 * weeks);
    refreshWeek();
}

// Sets both week and day: from another week, changing the day alone would select the same weekday
// there and not today.
void NutritionistScheduleScreen::goToToday()
{
    const QDate now = today();
    m_weekStart = weekStartOf(now);
    m_selected = dayIndexOf(now);
    refreshWeek();
}

// Out-of-range indexes go to the nearest day: -1 becomes 0 and 9 becomes 6.
void NutritionistScheduleScreen::selectDay(int index)
{
    m_selected = std::clamp(index, 0, 6);
    refreshWeek();
}

QString NutritionistScheduleScreen::weekLabelText() const
{
    return m_weekLabel->text();
}

QString NutritionistScheduleScreen::headingText() const
{
    return m_heading->text();
}

QString NutritionistScheduleScreen::errorText() const
{
    return m_errorLabel->text();
}

// The table is indexed by the current page, so it has to keep the order of NutriAgendaListPage.
// The constructor adds the pages, so an index is set by the time this can be called.
QString NutritionistScheduleScreen::shownState() const
{
    static const char* const names[] = {"shimmer", "error", "empty", "cards"};
    return QString::fromLatin1(names[m_list->currentIndex()]);
}

// Gives one line per current card: time, minutes, initial, full name and status, joined by "|". A
// missing duration leaves its place empty, as in "10:00||", so the positions stay the same.
QStringList NutritionistScheduleScreen::cardTexts() const
{
    QStringList out;
    for (QWidget* card : m_cards->findChildren<QWidget*>(QStringLiteral("nutriAppointmentCard"), Qt::FindDirectChildrenOnly)) {
        // Replaced cards remain children until the event loop deletes them; the mark set by
        // refreshList() keeps them out of the result.
        if (card->property("nutriGone").toBool())
            continue;
        auto text = [card](const char* name) {
            auto* l = card->findChild<QLabel*>(QLatin1String(name));
            // Visibility is asked relative to the card, so a label hidden on purpose gives ""
            // while the others give their text even when the screen itself is not shown.
            return l && l->isVisibleTo(card) ? l->text() : QString();
        };
        out << QStringList{text("nutriCardTime"), text("nutriCardMinutes"), text("nutriCardInitial"),
                           card->property("nutriName").toString(), text("nutriCardStatus")}
                   .join(QLatin1Char('|'));
    }
    return out;
}

// Call it after any change to m_weekStart or m_selected; it brings everything derived from them up
// to date, the list included.
void NutritionistScheduleScreen::refreshWeek()
{
    m_weekLabel->setText(weekLabel(m_weekStart));
    // Today is read anew at each call, so after midnight the marker moves with the next
    // navigation.
    m_strip->setWeek(m_weekStart, m_selected, today());
    m_heading->setText(dayHeading(selectedDate()));
    refreshList();
}

void NutritionistScheduleScreen::refreshList()
{
    // No list has arrived so far: the shimmer stands for waiting, the error page for a first read
    // that failed.
    if (!m_appointments) {
        m_list->setCurrentIndex(m_failed ? agendaErrorPage : agendaShimmerPage);
        return;
    }
    // A failed refetch shows the error although an older list is still held. That list is kept,
    // and a later success replaces it and shows the cards again.
    if (m_failed) {
        m_list->setCurrentIndex(agendaErrorPage);
        return;
    }
    // deleteLater() runs only when control returns to the event loop, so the old cards are still
    // found until then. Hiding takes them out of the layout now, and the mark tells cardTexts() to
    // skip them.
    for (QWidget* card : m_cards->findChildren<QWidget*>(QStringLiteral("nutriAppointmentCard"), Qt::FindDirectChildrenOnly)) {
        card->setProperty("nutriGone", true);
        card->hide();
        card->deleteLater();
    }
    const QList<QJsonObject> day = dayAppointments(*m_appointments, selectedDate());
    for (const QJsonObject& a : day)
        m_cardsCol->insertWidget(m_cardsCol->count() - 1, nutriAppointmentCard(a, m_cards));
    // An empty day is a normal result with its own page, distinct from loading and from an error.
    m_list->setCurrentIndex(day.isEmpty() ? agendaEmptyPage : agendaCardsPage);
}

void NutritionistScheduleScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Narrow, the shell's bottom bar floats over the page's foot: the button sits above it.
    const int covered = layoutbreakpoint::isDesktop(this) ? 0 : NutritionistBottomNav::kHeight + 16;
    // Keeps the button 24 pixels from the right and bottom edges. On a 1200 by 800 desktop page
    // the 56-pixel button goes to x = 1120, y = 720; on a narrow page it sits higher by the
    // covered part.
    m_add->move(width() - m_add->width() - 24, height() - covered - m_add->height() - 24);
    m_add->raise();
}

// The sheet takes the selected day when it is created. It is returned at once, while opening goes
// on in the background.
QWidget* NutritionistScheduleScreen::showNewAppointmentSheet()
{
    auto* sheet = new NutritionistBookingSheet(m_container, selectedDate());
    fireAndForget(nutriAgendaOpenSheet(this, sheet), "[NutritionistAgenda]");
    return sheet;
}

QWidget* NutritionistScheduleScreen::showAvailabilitySettings()
{
    // The editor is a plain widget, so it needs this frame to act as a sheet; the booking sheet is
    // a frame itself. The editor is placed in the body before the frame is opened.
    auto* frame = new DraggableSheetFrame(0.85, 0.5, 0.95);
    auto* editor = new NutritionistAvailabilityEditor(m_container, m_container.read(nutritionistServiceProvider),
                                                      NutritionistAvailabilityEditor::Kind::sheet, frame);
    frame->body()->addWidget(editor, 1);
    fireAndForget(nutriAgendaOpenSheet(this, frame), "[NutritionistAgenda]");
    // Returns the editor and not the frame around it, so the caller can reach its fields directly.
    return editor;
}
