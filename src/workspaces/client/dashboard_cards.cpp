/*
 * Builds the client dashboard's cards as ready-made widgets: the streak, the gym invitations,
 * today's workout, the trainer or the booking prompt, and the leaderboard link. The profile-based
 * cards are snapshots: they copy what they need when built, so a changed profile needs a new card.
 * The invitations banner and the next-workout tag instead watch a provider and redraw themselves
 * with each value. Taps leave through callbacks from the caller, through the navigator read from
 * the container, or through sheets and dialogs. Handlers keep a reference or pointer to the
 * ProviderContainer, so it has to outlive the widgets built here.
 */
#include "workspaces/client/dashboard_cards.h"
#include "kit/styled_text.h"
#include "workspaces/client/coop_invite_modal.h"
#include "workspaces/client/dashboard_card_parts.h"

#include "core/platform/app_navigator.h"
#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "core/theme/home_colors.h"
#include "core/theme/theme.h"
#include "features/live/intent_sheets.h"
#include "features/workouts/builder/workout_builder_route.h"
#include "features/workouts/client_workout_ops.h"
#include "features/workouts/list/workout_list_routes.h"
#include "features/workouts/workout_ops_provider.h"
#include "kit/app_menu.h"
#include "kit/app_overlay.h"
#include "kit/glass_card.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/net_avatar.h"
#include "kit/net_image.h"
#include "kit/primary_button.h"
#include "kit/progress_ring.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/dashboard_rules.h"
#include "workspaces/client/gym_invite_sheet.h"
#include "workspaces/client/week_schedule_page.h"

#include <QDate>
#include <QDebug>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

namespace dashboard {

// The navigator is read at the moment of the call and not kept, so handlers only need to hold the
// container.
void goTo(ProviderContainer& c, const QString& location)
{
    c.read(appNavigatorProvider)->go(location);
}

// Filters rather than fails: a missing key, a null or anything else that is no array becomes an
// empty array through toArray(). For example [{"name":"Squat"}, null, 3] gives one entry. The
// order stays, and callers can use toObject() on each entry and trust size() as the number of real
// maps.
QJsonArray mapEntries(const QJsonValue& list)
{
    QJsonArray out;
    for (const QJsonValue& v : list.toArray())
        if (v.isObject())
            out.append(v);
    return out;
}

namespace {

// The border is optional: a default QColor is invalid and turns into "border: none", while a valid
// one gives a 1px line. The colours are written as HexArgb because several callers pass
// translucent or fully transparent ones, and the plain name() would drop their alpha.
QPushButton* cardButton(const QString& text, const QColor& fill, const QColor& ink, QWidget* parent = nullptr,
                        const QColor& border = QColor())
{
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(44);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: 14px;"
                                    " padding: 10px 14px; font-weight: 700; }")
                         .arg(fill.name(QColor::HexArgb), ink.name(QColor::HexArgb),
                              border.isValid() ? QStringLiteral("1px solid ") + border.name(QColor::HexArgb)
                                               : QStringLiteral("none")));
    return b;
}

// Shared by the animated widget and by paintStreakFlame, so both draw the same shape. The colour
// goes into the single %1 placeholder as text; changing it later means building the string and
// loading a renderer again.
QString streakFlameSvg()
{
    return QStringLiteral(
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><path d='M12 3q1 4 4 6.5t3 "
               "5.5a1 1 0 0 1-14 0 5 5 0 0 1 1-3 1 1 0 0 0 5 0c0-2-1.5-3-1.5-5q0-2 2.5-4' fill='none' "
               "stroke='%1' stroke-width='2' stroke-linecap='round' stroke-linejoin='round'/></svg>")
        .arg(HomeColors::flame.name());
}

// The flame outline, flickering around its bottom centre while it is shown (not behind another
// page or tab, nor in a minimised window: no wake-ups then).
class StreakFlame : public QWidget {
public:
    // The SVG is parsed once here and only rendered per frame. The timer is created but not
    // started: showEvent does that. Its 33 ms interval gives about 30 repaints a second and only
    // asks for an update; the movement itself comes from the clock, so late or skipped ticks make
    // it coarser but not slower.
    StreakFlame(qreal side, bool onCard, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_onCard(onCard)
        , m_frames(new QTimer(this))
    {
        setObjectName(QStringLiteral("streakFlame"));
        setFixedSize(int(side), int(side));
        const QString svg = streakFlameSvg();
        m_renderer.load(svg.toUtf8());
        m_clock.start();
        m_frames->setInterval(33);
        connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }

protected:
    void showEvent(QShowEvent*) override { m_frames->start(); }
    void hideEvent(QHideEvent*) override { m_frames->stop(); }

    void paintEvent(QPaintEvent*) override
    {
        // The position in a 1500 ms cycle, from 0 up to 1. At the end of a cycle t is about 2π,
        // where each of the sines below is back near zero, so the flame does not jump when the
        // cycle restarts. A new frequency factor should keep that, being a multiple of 0.5.
        const qreal v = std::fmod(m_clock.elapsed(), 1500.0) / 1500.0;
        const qreal t = v * 2 * 3.14159;
        const qreal across = m_onCard ? 1 - 0.03 * std::sin(3 * t) : 1 - 0.02 * std::sin(3 * t);
        // The vertical stretch, with a larger swing on the card than elsewhere. At 187.5 ms v is
        // 0.125, t is about 0.785 and sin(2t) is 1, so the flame stands at 1.08 of its height on a
        // card and at 1.06 otherwise. It peaks twice per cycle, while the width swings three
        // times.
        const qreal up = m_onCard ? 1 + 0.08 * std::sin(2 * t) : 1 + 0.06 * std::sin(2 * t);
        const qreal turn = m_onCard ? 0.035 * std::sin(2.5 * t) : 0.0;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the origin to the bottom centre, so that turning and scaling leave the flame's
        // foot in place; the opposite translate below puts the drawing back. The order matters, as
        // each call works in the system left by the one before. The stretch still fits the widget:
        // the outline's top lies at 2 of 24 units, stroke included, and 24 - 22 * 1.08 leaves
        // 0.24.
        p.translate(width() / 2.0, height());
        p.rotate(qRadiansToDegrees(turn));
        p.scale(across, up);
        p.translate(-width() / 2.0, -height());
        m_renderer.render(&p, QRectF(rect()));
    }

private:
    // Chooses the livelier movement: wider swings in both directions, and a sway of up to 0.035
    // radians, about 2 degrees, that is absent when false.
    bool m_onCard;
    QTimer* m_frames;
    QSvgRenderer m_renderer;
    // Started once in the constructor and never stopped, even while the widget is hidden. When
    // shown again, the flame goes on from wherever the clock has got to.
    QElapsedTimer m_clock;
};

// The weeks in the flame's gradient.
class StreakNumber : public QWidget {
public:
    // The size is fixed from the text's measured width, with 4 spare pixels that centring splits
    // into 2 on each side. That holds because the text has no setter: another number needs a new
    // widget.
    StreakNumber(const QString& text, int px, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_text(text)
        , m_font(AppTheme::font(px, 900))
    {
        setObjectName(QStringLiteral("streakWeeks"));
        const QFontMetrics fm(m_font);
        setFixedSize(fm.horizontalAdvance(m_text) + 4, fm.height());
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, HomeColors::flame);
        g.setColorAt(0.5, HomeColors::flameLight);
        g.setColorAt(1, HomeColors::flame);
        // Text is painted with the pen, so the gradient has to be the pen's brush; the painter's
        // own brush would not colour the letters. The gradient spans the widget's width, light in
        // the middle and darker at both ends.
        p.setPen(QPen(QBrush(g), 1));
        p.setFont(m_font);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

// A small icon-and-text pill of the workout card.
QWidget* metadataChip(const QString& icon, const QString& text, QWidget* parent)
{
    auto* chip = new QWidget(parent);
    chip->setObjectName(QStringLiteral("metadataChip"));
    chip->setAttribute(Qt::WA_StyledBackground);
    // The selector names the chip itself, so the icon and the label inside do not inherit the
    // rounded background. The object name above and the one in the selector must stay equal, or
    // the background disappears. The invitation rows and the workout card follow the same pattern.
    chip->setStyleSheet(QStringLiteral("QWidget#metadataChip { background: %1; border-radius: 8px; }")
                            .arg(AppColors::white(0.04).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    if (!icon.isEmpty())
        row->addWidget(new IconsaxIcon(icon, 12, AppColors::textHint, chip));
    auto* l = StyledText::label(text, 11, 500, AppColors::textSecondary, chip,
                                StyledText::Option::paletteColour);
    l->setObjectName(QStringLiteral("metadataChipText"));
    row->addWidget(l);
    return chip;
}

// The gradient strip across the workout card's top.
class WorkoutStrip : public QWidget {
public:
    // Completion only picks the colours and the object name, both fixed at construction. A workout
    // completed later shows its green strip when the card is built again.
    explicit WorkoutStrip(bool completed, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_completed(completed)
    {
        setObjectName(completed ? QStringLiteral("workoutStripDone") : QStringLiteral("workoutStripToDo"));
        setFixedHeight(3);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, m_completed ? AppColors::success : AppColors::primary);
        g.setColorAt(1, m_completed ? HomeColors::successDeep : HomeColors::primaryDeep);
        p.fillRect(rect(), g);
    }

private:
    bool m_completed;
};

// "Vuoi iniziare "<title>"?" with "Solo su mobile" and "Cambia".
void openStartDialog(QWidget* context, ProviderContainer& c, const QString& title)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        return;
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("workoutStartDialog"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(20);
    auto* question = StyledText::label(QStringLiteral("Vuoi iniziare \"%1\"?").arg(title), 16, 700,
                                       AppColors::text, body, StyledText::Option::paletteColour);
    question->setObjectName(QStringLiteral("workoutStartQuestion"));
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    col->addWidget(question);
    auto* row = new QHBoxLayout;
    auto* mobile = cardButton(QStringLiteral("Solo su mobile"), AppColors::primary, AppColors::onPrimary, body);
    mobile->setObjectName(QStringLiteral("workoutStartMobile"));
    auto* change = cardButton(QStringLiteral("Cambia"), AppColors::raised, AppColors::text, body);
    change->setObjectName(QStringLiteral("workoutStartChange"));
    row->addWidget(mobile, 3);
    row->addWidget(change, 2);
    col->addLayout(row);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 360;
    // The sheet is marked as not dismissible, so each of the two buttons closes it itself before
    // doing its own work.
    options.isDismissible = false;
    AppSheet* sheet = host->openSheet(body, AppColors::surface, options);
    // The card that opened the dialog may be rebuilt and deleted while the question is still on
    // screen. The guarded pointer then turns null, and the tap just closes the sheet instead of
    // opening the next dialog over a dead widget. The handlers themselves are bound to the sheet
    // and go away with it.
    QPointer<QWidget> ctx(context);
    QObject::connect(mobile, &QPushButton::clicked, sheet, [sheet, ctx] {
        sheet->close();
        if (ctx)
            showMobileOnlyDialog(ctx);
    });
    QObject::connect(change, &QPushButton::clicked, sheet, [sheet, &c] {
        sheet->close();
        goTo(c, QStringLiteral("/workouts"));
    });
}

// "Prossimo: <title>" on a rest day, from the client's workouts and splits.
class NextWorkoutTag : public QWidget {
public:
    // Starts hidden and stays so until the watched workouts yield a name. The explicit hide()
    // matters: without it the tag would appear together with its parent, before there is anything
    // to say. The label is built before the watch begins, so the callback can rely on it at any
    // time.
    NextWorkoutTag(ProviderContainer& c, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("nextWorkoutTag"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 4, 0, 0);
        m_label = new QLabel(this);
        m_label->setObjectName(QStringLiteral("nextWorkoutText"));
        m_label->setFont(AppTheme::font(11, 700));
        m_label->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 3px 8px;")
                                   .arg(AppColors::primary.name(),
                                        AppColors::withOpacity(AppColors::primary, 0.12).name(QColor::HexArgb)));
        row->addWidget(m_label);
        row->addStretch();
        hide();
        c.watch<QJsonObject>(clientWorkoutsProvider, this, [this](const AsyncValue<QJsonObject>& v) {
            // Loading, an error, a missing value and a rule that finds no next workout all end as
            // an empty name, which hides the tag again. The weekday is read afresh for each
            // delivered value, with Qt's numbering from 1 for Monday to 7 for Sunday.
            const QString name = v.status == AsyncValue<QJsonObject>::Status::Data && v.value
                                     ? nextWorkoutName(*v.value, QDate::currentDate().dayOfWeek())
                                     : QString();
            m_label->setText(QStringLiteral("Prossimo: ") + name);
            setVisible(!name.isEmpty());
        });
    }

private:
    QLabel* m_label;
};

// Gives one line: dot, name and, when repsLabel has something to say, the volume at the right. An
// exercise without a name still gets its line, under the generic "Esercizio".
QWidget* exerciseRow(const QJsonObject& exercise, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("exerciseRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 3, 0, 3);
    h->setSpacing(10);
    // A plain widget: an empty label would still load its font to measure itself.
    auto* dot = new QWidget(row);
    dot->setFixedSize(6, 6);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(AppColors::primary.name()));
    h->addWidget(dot);
    const QString name = exercise.value(QLatin1String("name")).toString();
    auto* n = StyledText::label(name.isEmpty() ? QStringLiteral("Esercizio") : name, 13, 500,
                                AppColors::text, row, StyledText::Option::paletteColour);
    n->setObjectName(QStringLiteral("exerciseName"));
    n->setMinimumWidth(40);
    // Ignoring the name's size hint lets a long name shrink, down to the 40 pixel minimum, instead
    // of widening the whole card. The name takes the free width through its stretch of 1, and the
    // volume keeps its natural width beside it.
    n->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(n, 1);
    const QString volume = repsLabel(exercise);
    if (!volume.isEmpty()) {
        auto* v = StyledText::label(volume, 12, 600, AppColors::textSecondary, row,
                                    StyledText::Option::paletteColour);
        v->setObjectName(QStringLiteral("exerciseVolume"));
        h->addWidget(v);
    }
    return row;
}

// The callback is copied into the click handler and may be empty; the button then still shows but
// does nothing. The name is given as plain Latin-1 text and becomes the object name.
QWidget* circleButton(const QString& icon, const char* name, std::function<void()> onTap, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(IconsaxIcon::pixmap(icon, 18, AppColors::textSecondary, 2.0)));
    b->setIconSize(QSize(18, 18));
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 12px; }")
                         .arg(AppColors::white(0.05).name(QColor::HexArgb)));
    QObject::connect(b, &QPushButton::clicked, b, [onTap] {
        if (onTap)
            onTap();
    });
    return b;
}

QLabel* chevron(QWidget* parent = nullptr)
{
    return StyledText::label(QStringLiteral("\u203A"), 22, 400, AppColors::textHint, parent,
                             StyledText::Option::paletteColour);
}

} // namespace

// Comes back without a parent: the caller has to put it in a layout or give it a parent to own it.
// The same holds for makeStreakNumber.
QWidget* makeStreakFlame(qreal side, bool onCard)
{
    return new StreakFlame(side, onCard);
}

// Draws one still flame into the given square of a painter the caller already has open, with no
// flicker. The renderer is a static local, parsed at the first call and shared by the later ones,
// so the outline keeps the colour it had then.
void paintStreakFlame(QPainter& painter, const QRectF& square)
{
    static QSvgRenderer renderer(streakFlameSvg().toUtf8());
    renderer.render(&painter, square);
}

QWidget* makeStreakNumber(const QString& text, int px)
{
    return new StreakNumber(text, px);
}

// Takes the streak in days, but what it shows is counted in weeks: streakWeeks converts once, and
// both the big number and the next goal use that result. The singular label is for exactly 1 week,
// so 0 takes the plural like 2 or more.
QWidget* makeStreakCard(int streakDays, std::function<void()> onTap, QWidget* parent)
{
    auto* card = new GlassCard(parent);
    card->setObjectName(QStringLiteral("streakCard"));
    card->setRadius(24);
    card->setPadding(18, 16);
    card->setOnTap(std::move(onTap));
    auto* col = card->contentLayout();
    col->setSpacing(12);
    const int weeks = streakWeeks(streakDays);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new StreakFlame(34, true, card));
    top->addWidget(new StreakNumber(QString::number(weeks), 52, card));
    auto* label = StyledText::label(
        weeks == 1 ? QStringLiteral("SETTIMANA DI\nSERIE") : QStringLiteral("SETTIMANE DI\nSERIE"),
        12, 800, AppColors::primary, card, StyledText::Option::paletteColour);
    label->setObjectName(QStringLiteral("streakLabel"));
    top->addWidget(label);
    top->addStretch();
    col->addLayout(top);
    auto* rule = new QWidget(card);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::white(0.06).name(QColor::HexArgb)));
    col->addWidget(rule);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(StyledText::label(QStringLiteral("Prossimo Obiettivo"), 13, 500,
                                        AppColors::textSecondary, card,
                                        StyledText::Option::paletteColour));
    bottom->addStretch();
    auto* goal = StyledText::label(nextGoalText(weeks), 13, 800, AppColors::primary, card,
                                   StyledText::Option::paletteColour);
    goal->setObjectName(QStringLiteral("streakNextGoal"));
    bottom->addWidget(goal);
    col->addLayout(bottom);
    // Makes the pieces inside invisible to the mouse, so that a click on the number or a label
    // reaches the card and its tap action. This must stay after the last child is added, because
    // findChildren only sees the widgets that exist by then.
    for (QWidget* w : card->findChildren<QWidget*>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

// Returns a hidden, empty banner at once and fills it when invitations arrive. The watch is tied
// to the banner, which the callback uses directly. Every value rebuilds the rows from scratch, so
// no row is ever updated in place.
QWidget* makeInvitesBanner(ProviderContainer& c, QWidget* parent)
{
    auto* banner = new QWidget(parent);
    banner->setObjectName(QStringLiteral("gymInvitesBanner"));
    auto* col = new QVBoxLayout(banner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    banner->hide();
    QPointer<QWidget> guard(banner);
    ProviderContainer* container = &c;
    c.watch<QJsonArray>(incomingGymInvitesProvider, banner, [banner, col, container](const AsyncValue<QJsonArray>& v) {
        // Empties the layout before anything else, also when the new value is an error or an empty
        // list, so old invitations do not linger. takeAt hands over the layout item but not its
        // widget, hence the two separate deletions; the spacing item at the end has no widget.
        // deleteLater is used because the change may come while a row is still handling its own
        // tap.
        while (QLayoutItem* item = col->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        const bool has = v.status == AsyncValue<QJsonArray>::Status::Data && v.value && !v.value->isEmpty();
        banner->setVisible(has);
        if (!has)
            return;
        for (const QJsonValue& entry : *v.value) {
            const QJsonObject invite = entry.toObject();
            const QJsonValue idValue = invite.value(QLatin1String("id"));
            // The id may come as a JSON number or as a string. Going through an integer keeps
            // large numbers whole: 1234567 stays "1234567", whereas formatting the double directly
            // would give "1.23457e+06". A missing id becomes an empty string.
            const QString id = idValue.isDouble() ? QString::number(idValue.toInteger()) : idValue.toString();
            QString gym = invite.value(QLatin1String("gym")).toObject().value(QLatin1String("name")).toString();
            if (gym.isEmpty())
                gym = QStringLiteral("Una palestra");
            // The row lives inside the banner: the banner is there when it is tapped.
            auto* row = new TapArea(
                [id, banner, container] {
                    // An invitation without an id is still listed, but tapping it opens nothing.
                    // The sheet runs as a coroutine that the tap does not wait for.
                    if (!id.isEmpty())
                        fireAndForget(showGymInviteSheet(banner, *container, id), "[GymInvite]");
                },
                banner);
            row->setObjectName(QStringLiteral("gymInviteRow"));
            row->setAttribute(Qt::WA_StyledBackground);
            row->setStyleSheet(QStringLiteral("QWidget#gymInviteRow { background: %1; border-radius: 14px; }")
                                   .arg(AppColors::withOpacity(AppColors::primary, 0.08).name(QColor::HexArgb)));
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(12, 10, 12, 10);
            h->setSpacing(12);
            auto* tile = new QLabel(row);
            tile->setFixedSize(40, 40);
            tile->setAlignment(Qt::AlignCenter);
            tile->setPixmap(IconsaxIcon::pixmap(QStringLiteral("dumbbell"), 20, AppColors::primary, 2.0));
            tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                                    .arg(AppColors::withOpacity(AppColors::primary, 0.18).name(QColor::HexArgb)));
            h->addWidget(tile);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* title =
                StyledText::label(QStringLiteral("Invito da ") + gym, 14, 700, AppColors::text, row,
                                  StyledText::Option::paletteColour);
            title->setObjectName(QStringLiteral("gymInviteTitle"));
            texts->addWidget(title);
            texts->addWidget(StyledText::label(
                QStringLiteral("Tocca per vedere i dettagli e accettare"), 12, 400,
                AppColors::textSecondary, row, StyledText::Option::paletteColour));
            h->addLayout(texts, 1);
            h->addWidget(chevron(row));
            col->addWidget(row);
        }
        col->addSpacing(8); // with the rows' 8 below the last: 16 under the list
    });
    Q_UNUSED(guard);
    return banner;
}

// Has four states, which decide the main button: a completed workout opens its preview, an open
// one asks whether to start, a rest day without a trainer offers the builder, and a rest day with
// a trainer leads to the workout list. The Co-op button goes with a workout; the next-workout tag
// and the plan button go with a rest day.
QWidget* makeWorkoutCard(ProviderContainer& c, const ClientProfile& profile, QWidget* parent)
{
    const std::optional<QJsonObject> workout = profile.todaysWorkout;
    const bool completed = workout && isCompleted(*workout);
    QString title = QStringLiteral("Giorno di riposo");
    if (workout) {
        // "Workout" stands in for a workout that has no title, while "Giorno di riposo" is kept
        // for a day with no workout, so the two cases stay distinguishable on screen.
        title = workout->value(QLatin1String("title")).toString();
        if (title.isEmpty())
            title = QStringLiteral("Workout");
    }
    const bool noTrainer = !profile.trainerId;
    const QJsonArray exercises = workout ? mapEntries(workout->value(QLatin1String("exercises"))) : QJsonArray();

    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("workoutCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#workoutCard { background: %1; border-radius: 20px; }")
                            .arg(AppColors::white(0.03).name(QColor::HexArgb)));
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(new WorkoutStrip(completed, card));
    auto* col = new QVBoxLayout;
    col->setContentsMargins(18, 16, 18, 18);
    col->setSpacing(12);
    outer->addLayout(col);

    auto* header = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(StyledText::label(QStringLiteral("ALLENAMENTO DI OGGI"), 11, 800,
                                       AppColors::textSecondary, card,
                                       StyledText::Option::paletteColour));
    auto* titleLabel = StyledText::label(cutTitle(title), workout ? 26 : 20, 900, AppColors::text,
                                         card, StyledText::Option::paletteColour);
    titleLabel->setObjectName(QStringLiteral("workoutTitle"));
    titleLabel->setWordWrap(true);
    // Limits the wrapped title to two lines plus 2 spare pixels: with a line spacing of 31 that is
    // 64 pixels. The height comes from the label's own font, so it follows the larger size for a
    // workout and the smaller one for a rest day.
    titleLabel->setMaximumHeight(QFontMetrics(titleLabel->font()).lineSpacing() * 2 + 2);
    texts->addWidget(titleLabel);
    if (!workout)
        texts->addWidget(new NextWorkoutTag(c, card));
    header->addLayout(texts, 1);
    auto* menu = new QPushButton(card);
    menu->setObjectName(QStringLiteral("workoutMenu"));
    menu->setAccessibleName(QStringLiteral("Menu"));
    menu->setFixedSize(32, 32);
    menu->setCursor(Qt::PointingHandCursor);
    menu->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("more-vert"), 20, AppColors::textSecondary,
                                            card->devicePixelRatioF())));
    menu->setIconSize(QSize(20, 20));
    menu->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    header->addWidget(menu, 0, Qt::AlignTop);
    col->addLayout(header);

    QPointer<QWidget> ctx(card);
    // A copy for the click handlers, which run long after the profile passed in may be gone. On a
    // rest day it is an empty object, and no handler of that state uses it.
    const QJsonObject today = workout.value_or(QJsonObject());
    // Passing nullopt starts a new workout, passing an object edits that one. The lambda is copied
    // into each handler; c is itself a reference, so what it holds is the container and not a
    // local of this function.
    auto openBuilder = [&c](const std::optional<QJsonObject>& existing) {
        openWorkoutBuilder(*c.read(appNavigatorProvider), existing);
    };
    auto* popup = new AppMenu(card);
    popup->setObjectName(QStringLiteral("workoutMenuPopup"));
    // The first entry depends on whether there is a workout to edit, and the list entry is in both
    // menus. The data strings identify an action independently of its Italian text.
    if (workout) {
        popup->addAction(QStringLiteral("Modifica allenamento"), card, [openBuilder, today] { openBuilder(today); })
            ->setData(QStringLiteral("edit"));
    } else {
        popup->addAction(QStringLiteral("Crea allenamento"), card, [openBuilder] { openBuilder(std::nullopt); })
            ->setData(QStringLiteral("create"));
    }
    popup->addAction(QStringLiteral("I miei allenamenti"), card, [&c] { goTo(c, QStringLiteral("/workouts")); })
        ->setData(QStringLiteral("list"));
    QObject::connect(menu, &QPushButton::clicked, card, [menu, popup] {
        popup->popupUnder(menu);
    });

    if (workout) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        const QJsonValue duration = workout->value(QLatin1String("duration"));
        // A text is shown as it came and a number without a unit: "45 min" stays "45 min", and 45
        // becomes "45". Anything else, a missing duration included, reads "0 min".
        QString durationText = duration.isString() ? duration.toString()
                               : duration.isDouble() ? QString::number(duration.toInteger())
                                                     : QStringLiteral("0 min");
        const QString difficulty = workout->value(QLatin1String("difficulty")).toString();
        chips->addWidget(metadataChip(QStringLiteral("calendar"), durationText, card));
        chips->addWidget(metadataChip(QStringLiteral("chart"),
                                      difficulty.isEmpty() ? QStringLiteral("Relax") : difficulty, card));
        chips->addStretch();
        col->addLayout(chips);
    }

    if (workout && !exercises.isEmpty()) {
        // The whole block is one tap target that opens the week schedule. A workout without
        // exercises gets no block at all.
        auto* block = new TapArea([&c] { showWeekSchedule(c); }, card);
        block->setObjectName(QStringLiteral("workoutExercises"));
        auto* list = new QVBoxLayout(block);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(2);
        // Shows at most the first five. With 8 exercises there are five rows and "+ altri 3"; with
        // exactly 5 the extra line is left out. The count is that of the filtered list, so entries
        // that are no maps are neither shown nor counted.
        for (int i = 0; i < std::min<qsizetype>(5, exercises.size()); ++i) {
            QWidget* row = exerciseRow(exercises.at(i).toObject(), block);
            // Lets clicks pass through the row to the block, which holds the action.
            row->setAttribute(Qt::WA_TransparentForMouseEvents);
            list->addWidget(row);
        }
        if (exercises.size() > 5) {
            auto* more = StyledText::label(
                QStringLiteral("+ altri ") + QString::number(exercises.size() - 5), 12, 600,
                AppColors::textHint, block, StyledText::Option::paletteColour);
            more->setObjectName(QStringLiteral("workoutMoreExercises"));
            list->addWidget(more);
        }
        auto* link =
            StyledText::label(QStringLiteral("Scheda completa e prossimi giorni  \u203A"), 12, 700,
                              AppColors::primary, block, StyledText::Option::paletteColour);
        link->setObjectName(QStringLiteral("workoutScheduleLink"));
        list->addWidget(link);
        col->addWidget(block);
    }

    auto* actions = new QHBoxLayout;
    actions->setSpacing(10);
    QPushButton* main = nullptr;
    // The order of the branches matters: the completed case has to come before the general workout
    // case, which would otherwise catch it. Each branch assigns main, so it is never null when
    // used below.
    if (workout && completed) {
        main = cardButton(QStringLiteral("\u2714 Completato"), AppColors::success, AppColors::onPrimary, card);
        QObject::connect(main, &QPushButton::clicked, card,
                         [&c, today] { openWorkoutPreview(*c.read(appNavigatorProvider), today); });
    } else if (workout) {
        main = cardButton(QStringLiteral("Inizia  \u2192"), AppColors::primary, AppColors::onPrimary, card);
        QObject::connect(main, &QPushButton::clicked, card, [ctx, &c, title] {
            if (ctx)
                openStartDialog(ctx, c, title);
        });
    } else if (noTrainer) {
        main = cardButton(QStringLiteral("+ Crea il tuo allenamento"), AppColors::primary, AppColors::onPrimary, card);
        QObject::connect(main, &QPushButton::clicked, card, [openBuilder] { openBuilder(std::nullopt); });
    } else {
        main = cardButton(QStringLiteral("I Miei Allenamenti"), AppColors::primary, AppColors::onPrimary, card);
        QObject::connect(main, &QPushButton::clicked, card, [&c] { goTo(c, QStringLiteral("/workouts")); });
    }
    // The same object name in all four states, so the button can be found without knowing which
    // one applies.
    main->setObjectName(QStringLiteral("workoutMainButton"));
    actions->addWidget(main, 1);
    if (workout) {
        auto* coop = cardButton(QStringLiteral("Co-op"), AppColors::white(0.06), AppColors::text, card);
        coop->setObjectName(QStringLiteral("workoutCoopButton"));
        coop->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("contact"), 16, AppColors::text, 2.0)));
        QPointer<QWidget> at(card);
        QObject::connect(coop, &QPushButton::clicked, card, [at, &c] {
            // The invitation runs as a coroutine started and left to itself; the tag goes with it
            // to fireAndForget.
            if (at)
                fireAndForget(showCoopModal(at, c), "[Dashboard]");
        });
        actions->addWidget(coop);
    }
    col->addLayout(actions);
    // A rest day has no exercise block to tap, so this outlined button opens the week schedule in
    // its place.
    if (!workout) {
        auto* plan = cardButton(QStringLiteral("Visualizza scheda"), QColor(Qt::transparent), AppColors::primary, card,
                                AppColors::withOpacity(AppColors::primary, 0.3));
        plan->setObjectName(QStringLiteral("workoutPlanButton"));
        plan->setIcon(QIcon(IconsaxIcon::pixmap(QStringLiteral("calendar"), 16, AppColors::primary, 2.0)));
        QObject::connect(plan, &QPushButton::clicked, card, [&c] { showWeekSchedule(c); });
        col->addWidget(plan);
    }
    return card;
}

// The card itself gets no tap action: only the two round buttons act, through the given callbacks.
// The content is therefore left open to the mouse, unlike that of the streak and leaderboard
// cards. A missing trainer name gives an empty label.
QWidget* makeTrainerCard(const ClientProfile& profile, std::function<void()> onChat,
                         std::function<void()> onAppointments, QWidget* parent)
{
    auto* card = new GlassCard(parent);
    card->setObjectName(QStringLiteral("trainerCard"));
    card->setRadius(24);
    card->setPadding(16, 16);
    auto* inner = new QWidget(card);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    NetAvatarParams avatar;
    avatar.url = profile.trainerProfilePicture;
    avatar.radius = 20;
    avatar.backgroundColor = AppColors::white(0.10);
    avatar.blurHash = profile.trainerProfilePictureBlurhash.value_or(QString());
    // Handed to the avatar through its parameters together with the picture's URL and blur hash,
    // so the settings have to be complete before the NetAvatar is built from them.
    auto* fallback = new IconsaxIcon(QStringLiteral("profile"), 20, AppColors::textHint);
    fallback->setObjectName(QStringLiteral("trainerAvatarFallback"));
    avatar.fallback = fallback;
    auto* pic = new NetAvatar(avatar, inner);
    pic->setObjectName(QStringLiteral("trainerAvatar"));
    row->addWidget(pic);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(StyledText::label(QStringLiteral("IL MIO TRAINER"), 10, 800,
                                       AppColors::textSecondary, inner,
                                       StyledText::Option::paletteColour));
    auto* name = StyledText::label(profile.trainerName.value_or(QString()), 15, 700,
                                   AppColors::text, inner, StyledText::Option::paletteColour);
    name->setObjectName(QStringLiteral("trainerName"));
    texts->addWidget(name);
    row->addLayout(texts, 1);
    row->addWidget(circleButton(QStringLiteral("conversation-box"), "trainerChatButton", std::move(onChat), inner));
    row->addWidget(
        circleButton(QStringLiteral("calendar"), "trainerAppointmentsButton", std::move(onAppointments), inner));
    row->addWidget(chevron(inner));
    card->setChild(inner);
    return card;
}

// Takes the trainer card's place for a client who has none. Only the button reacts, and the
// callback is moved into it, so onBook is empty after that line.
QWidget* makeNoTrainerCard(std::function<void()> onBook, QWidget* parent)
{
    auto* card = new GlassCard(parent);
    card->setObjectName(QStringLiteral("noTrainerCard"));
    card->setRadius(24);
    card->setPadding(18, 18);
    auto* col = card->contentLayout();
    col->setSpacing(8);
    col->addWidget(new IconsaxIcon(QStringLiteral("profile"), 36, AppColors::primary, card), 0, Qt::AlignHCenter);
    auto* title = StyledText::label(QStringLiteral("Prenota il tuo primo appuntamento"), 15, 700,
                                    AppColors::text, card, StyledText::Option::paletteColour);
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    auto* sub =
        StyledText::label(QStringLiteral("Conosci un trainer e inizia il tuo percorso"), 12, 400,
                          AppColors::textSecondary, card, StyledText::Option::paletteColour);
    sub->setAlignment(Qt::AlignCenter);
    col->addWidget(sub);
    auto* book = new PrimaryButton(QStringLiteral("Prenota"), std::move(onBook), card);
    book->setObjectName(QStringLiteral("noTrainerBook"));
    book->setIconName(QStringLiteral("calendar"));
    book->setFullWidth(true);
    col->addWidget(book);
    return card;
}

QWidget* makeLeaderboardLinkCard(ProviderContainer& c, QWidget* parent)
{
    auto* card = new GlassCard(parent);
    card->setObjectName(QStringLiteral("leaderboardLinkCard"));
    card->setRadius(24);
    card->setPadding(16, 14);
    // Uses push here, whereas goTo uses go, so this route is opened with a different navigator
    // call from the workout list.
    card->setOnTap([&c] { c.read(appNavigatorProvider)->push(QStringLiteral("/leaderboard")); });
    auto* inner = new QWidget(card);
    // Setting this on the wrapper is enough, as it covers the children too: a click anywhere on
    // the content falls through to the card's tap action. The streak card has no such wrapper and
    // sets it on each child.
    inner->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto* tile = new QLabel(inner);
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(IconsaxIcon::pixmap(QStringLiteral("chart"), 20, AppColors::primary, 2.0));
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 12px;")
                            .arg(AppColors::withOpacity(AppColors::primary, 0.10).name(QColor::HexArgb)));
    row->addWidget(tile);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(StyledText::label(QStringLiteral("Sfide Giornaliere & Classifiche"), 14, 700,
                                       AppColors::text, inner, StyledText::Option::paletteColour));
    texts->addWidget(StyledText::label(QStringLiteral("Completa sfide per guadagnare gemme"), 12,
                                       400, AppColors::textSecondary, inner,
                                       StyledText::Option::paletteColour));
    row->addLayout(texts, 1);
    row->addWidget(chevron(inner));
    card->setChild(inner);
    return card;
}

} // namespace dashboard
