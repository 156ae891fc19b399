/*
 * Draws the event or quest panel inside a post, and the dialog that confirms a sign-up. The card
 * derives its state from the post's JSON and the seconds left: a repeating timer calls tick(),
 * which recomputes them, starts or stops the lock and blink animations and calls refresh() to
 * write the result into the widgets. build() creates those widgets once and must run before
 * anything that touches them. When an event ends, the card also tells the community feed to unpin
 * its post. The dialog stands apart: one animation drives its painting and a single-shot timer
 * closes its sheet.
 */
#include "features/community/event_quest_card.h"

#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/state/cache_providers.h"
#include "core/theme/community_palette.h"
#include "core/theme/theme.h"
#include "core/utils/date_format.h"
#include "features/community/community_feed_notifier.h"
#include "features/community/community_glyphs.h"
#include "features/community/community_post.h"
#include "features/community/mention_autocomplete_field.h"
#include "features/community/post_card_parts.h"
#include "features/live/websocket_service.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Takes a label that may have no parent yet and adopts it into the row. Callers keep the row, so
// that icon and text can be hidden together.
QWidget* eventIconRow(const QString& glyph, QLabel* text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(6);
    h->addWidget(new CommunityGlyph(glyph, 14, CommunityColors::grey500, row));
    text->setParent(row);
    text->setWordWrap(true);
    h->addWidget(text, 1);
    return row;
}

// A style sheet set again only when it changes (setting one restyles the widget).
void eventStyle(QWidget* w, const QString& css)
{
    if (w->styleSheet() != css)
        w->setStyleSheet(css);
}

// The participate pill, drawn by hand (no style sheet per card).
class EventPillButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // textLeft is where the text starts; a larger value leaves room for the glyph that lies over
    // the pill's left end.
    void setLook(const QColor& fill, const QColor& border, const QColor& text, int textLeft)
    {
        m_fill = fill;
        m_border = border;
        m_text = text;
        m_left = textLeft;
        update();
    }
    QSize sizeHint() const override
    {
        // Left inset, text width and a right inset of 16, matching the rectangle used in
        // paintEvent(). A text 60 wide gives 92 with an inset of 16, and 108 with 32.
        return {m_left + QFontMetrics(font()).horizontalAdvance(text()) + 16, 34};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 1.5));
        p.setBrush(m_fill);
        // The outline is 1.5 wide and straddles the path, so the path is pulled in by 1 to keep it
        // from being cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(m_text);
        p.setFont(font());
        p.drawText(rect().adjusted(m_left, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QColor m_fill = Qt::transparent;
    QColor m_border = AppColors::primary;
    QColor m_text = AppColors::primary;
    int m_left = 16;
};

QColor eventAccent(bool isEvent) { return isEvent ? AppColors::primary : CommunityColors::questPurple; }

} // namespace

namespace eventcard {

// Seconds until the event starts, zero or negative once it has. Quests and events without a date
// give -1, which the card's m_ended counts as over.
qint64 remainingSeconds(const QJsonObject& post, const QString& postType, const QDateTime& nowUtc)
{
    if (postType != QLatin1String("event"))
        return -1;
    const QString date = communitypost::text(post, QStringLiteral("event_date"));
    if (date.isEmpty())
        return -1;
    QString time = communitypost::text(post, QStringLiteral("event_time"));
    // A missing time means the end of the day, and "18:30" becomes "18:30:00" before parsing.
    if (time.isEmpty())
        time = QStringLiteral("23:59:59");
    else if (time.split(QLatin1Char(':')).size() == 2)
        time += QStringLiteral(":00");
    const QDateTime start = QDateTime::fromString(date + QLatin1Char('T') + time, Qt::ISODate);
    // Only a plain local time is counted down. Text that does not parse, or that carries its own
    // zone or offset, falls back on the post's expired flag: a real true gives -1, while anything
    // else, a missing flag included, gives kFarAway.
    if (!start.isValid() || start.timeSpec() != Qt::LocalTime)
        return post.value(QStringLiteral("is_event_expired")).toBool(false) &&
                       post.value(QStringLiteral("is_event_expired")).isBool()
                   ? -1
                   : kFarAway;
    // Both sides are milliseconds since the epoch, so comparing a local start with a UTC now is
    // sound. The division cuts towards zero: with 900 ms left the result is 0, which callers
    // already treat as ended.
    return (start.toMSecsSinceEpoch() - nowUtc.toMSecsSinceEpoch()) / 1000;
}

// Minutes and seconds, each padded to two digits: 125 gives "02:05". Negative input shows "00:00",
// and from 100 minutes on the first part simply grows wider.
QString formatCountdown(qint64 seconds)
{
    const qint64 s = qMax<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

int tickPeriodMs(qint64 seconds) { return inLastTen(seconds) ? kFastTickMs : kSlowTickMs; }

} // namespace eventcard

EventQuestCard::EventQuestCard(ProviderContainer& ref, QJsonObject post, QString postType, QString scope,
                               std::function<void()> onParticipate, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_post(std::move(post))
    , m_postType(std::move(postType))
    , m_scope(std::move(scope))
    , m_onParticipate(std::move(onParticipate))
    , m_clock(ref.read(clockProvider))
    , m_timers(ref.read(communityTimersProvider))
{
    setObjectName(QStringLiteral("eventQuestCard"));
    m_lock = new QVariantAnimation(this);
    m_lock->setDuration(kLockMs);
    m_lock->setStartValue(0.0);
    m_lock->setEndValue(1.0);
    // One blink goes from 1 down to 0 and back, and repeats until it is stopped.
    m_blink = new QVariantAnimation(this);
    m_blink->setDuration(kBlinkMs);
    m_blink->setStartValue(1.0);
    m_blink->setKeyValueAt(0.5, 0.0);
    m_blink->setEndValue(1.0);
    m_blink->setLoopCount(-1);
    build();

    // The starting state is set directly rather than through tick(), which reacts only to changes
    // and would play the lock animation for an event that was over before the card appeared.
    m_remaining = eventcard::remainingSeconds(m_post, m_postType, m_clock->nowUtc());
    m_ended = m_remaining <= 0;
    connect(m_lock, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { onLockValue(v.toDouble()); });
    onLockValue(m_ended ? 1.0 : 0.0);
    // Moves the stopped animation to its end or its start, so lockValue() agrees with the glyph
    // without anything being played.
    m_lock->setCurrentTime(m_ended ? kLockMs : 0);
    // Each step of the blink refreshes the card, because the countdown's colour depends on the
    // animation's current value.
    connect(m_blink, &QVariantAnimation::valueChanged, this, [this] { refresh(); });
    if (isEvent() && eventcard::isUrgent(m_remaining))
        m_blink->start();
    // A quest's -1 is no end: only an event already over leaves the pinned posts.
    if (isEvent() && m_ended && communitypost::isPinned(m_post)) {
        // Queued, so the feed is told after the constructor has returned and not while the card is
        // still being made.
        QPointer<EventQuestCard> self = this;
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->unpin(); }, Qt::QueuedConnection);
    }
    startTicker();
    refresh();
}

EventQuestCard::~EventQuestCard() = default;

// Swaps the data and recomputes at once. The tick is forced because a new title, place or
// participant count must show even when the time left gives no reason to redraw. The post type
// stays the one given at construction.
void EventQuestCard::setPost(const QJsonObject& post)
{
    m_post = post;
    tick(true);
}

// Full only for those who are not in yet: at 20 of 20 a participant still gets false and keeps a
// working button. Without a maximum the event is never full.
bool EventQuestCard::isFull() const
{
    const auto max = communitypost::maxParticipants(m_post);
    return max && communitypost::integer(m_post, QStringLiteral("participant_count")) >= *max &&
           !communitypost::flag(m_post, QStringLiteral("is_participating"));
}

// Empty outside the last stretch before the start, and refresh() hides the label on an empty text.
QString EventQuestCard::countdownText() const
{
    return isEvent() && !isLocked() && eventcard::inLastTen(m_remaining)
               ? eventcard::formatCountdown(m_remaining)
               : QString();
}

QColor EventQuestCard::countdownColour() const
{
    return eventcard::isUrgent(m_remaining) ? CommunityColors::red : AppColors::primary;
}

double EventQuestCard::countdownOpacity() const
{
    // The blink's 1 to 0 is mapped onto 1.0 to 0.35, so the digits dim but stay readable; halfway,
    // at 0.5, the opacity is 0.675.
    return eventcard::isUrgent(m_remaining) ? 0.35 + 0.65 * m_blink->currentValue().toDouble() : 1.0;
}

bool EventQuestCard::isBlinking() const { return m_blink->state() == QAbstractAnimation::Running; }

double EventQuestCard::lockValue() const { return m_lock->currentValue().toDouble(); }

// The order decides: an ended event reads as over even if it was full or the user had joined, and
// a full one comes before the plain invitation.
QString EventQuestCard::buttonText() const
{
    if (isLocked())
        return QStringLiteral("Concluso");
    if (isFull())
        return QStringLiteral("Completo");
    return communitypost::flag(m_post, QStringLiteral("is_participating")) ? QStringLiteral("Partecipo")
                                                                           : QStringLiteral("Partecipa");
}

bool EventQuestCard::buttonTappable() const { return isEvent() && !isLocked() && !isFull(); }

// "12/20 partecipanti" with a maximum, "12 partecipanti" without one.
QString EventQuestCard::participantsText() const
{
    QString text = QString::number(communitypost::integer(m_post, QStringLiteral("participant_count")));
    if (const auto max = communitypost::maxParticipants(m_post))
        text += QLatin1Char('/') + QString::number(*max);
    return text + QStringLiteral(" partecipanti");
}

QString EventQuestCard::xpBadgeText() const
{
    const qint64 xp = communitypost::integer(m_post, QStringLiteral("quest_xp_reward"));
    return !isEvent() && xp > 0 ? QStringLiteral("+%1 XP").arg(xp) : QString();
}

QString EventQuestCard::dateLine() const
{
    const QString date = shownDate(communitypost::text(m_post, QStringLiteral("event_date")));
    const QString time = communitypost::text(m_post, QStringLiteral("event_time"));
    return time.isEmpty() ? date : date + QStringLiteral(" alle ") + time;
}

// Creates the widgets for both kinds of post, most of them with empty texts; refresh() fills them
// and decides what shows. It runs once, from the constructor.
void EventQuestCard::build()
{
    const QColor accent = eventAccent(isEvent());
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(14, 12, 14, 12);
    v->setSpacing(6);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(new CommunityGlyph(isEvent() ? QStringLiteral("calendar") : QStringLiteral("trophy"), 16,
                                         accent, this));
    QFont caps = AppTheme::font(11, 800);
    caps.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    header->addWidget(communityLabel(isEvent() ? QStringLiteral("EVENTO") : QStringLiteral("QUEST"), caps, accent, this));
    header->addStretch(1);
    m_xp = communityLabel({}, AppTheme::font(11, 700), CommunityColors::xpAmber, this);
    m_xp->setObjectName(QStringLiteral("questXp"));
    header->addWidget(m_xp);
    v->addLayout(header);

    m_title = communityLabel({}, AppTheme::font(16, 700), AppColors::text, this);
    m_title->setWordWrap(true);
    v->addWidget(m_title);
    // Made without a parent, since eventIconRow() places the label in its own row.
    m_date = communityLabel({}, AppTheme::font(13), CommunityColors::grey500, nullptr);
    m_dateRow = eventIconRow(QStringLiteral("clock"), m_date, this);
    v->addWidget(m_dateRow);
    m_place = communityLabel({}, AppTheme::font(13), CommunityColors::grey500, nullptr);
    m_placeRow = eventIconRow(QStringLiteral("place"), m_place, this);
    v->addWidget(m_placeRow);

    m_eventRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_eventRow);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(6);
    row->addWidget(new IconsaxIcon(QStringLiteral("contact"), 16, CommunityColors::grey500, m_eventRow));
    m_participants = communityLabel({}, AppTheme::font(13), CommunityColors::grey500, m_eventRow);
    row->addWidget(m_participants);
    row->addStretch(1);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->setAlignment(Qt::AlignRight);
    m_countdown = communityLabel({}, AppTheme::font(13, 700), AppColors::primary, m_eventRow);
    m_countdown->setObjectName(QStringLiteral("eventCountdown"));
    column->addWidget(m_countdown, 0, Qt::AlignRight);
    m_button = new EventPillButton(m_eventRow);
    m_button->setObjectName(QStringLiteral("participateButton"));
    m_button->setMinimumHeight(34);
    m_button->setFont(AppTheme::font(13, 700));
    auto* inButton = new QHBoxLayout(m_button);
    // The glyph spans 12 to 26 inside the pill, so the text inset of 32 used in refresh() leaves a
    // gap of 6. Change the two together.
    inButton->setContentsMargins(12, 0, 0, 0);
    m_lockGlyph = new CommunityGlyph(QStringLiteral("lock"), 14, CommunityColors::grey500, m_button);
    inButton->addWidget(m_lockGlyph, 0, Qt::AlignVCenter);
    inButton->addStretch(1);
    column->addWidget(m_button, 0, Qt::AlignRight);
    row->addLayout(column);
    v->addWidget(m_eventRow);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // The button is never disabled, only given another cursor and look, so the click itself
        // has to check whether joining is possible.
        if (buttonTappable() && m_onParticipate)
            m_onParticipate();
    });
}

// Turns the animation's 0 to 1 into the glyph's transform. The elastic curve passes 1 before it
// settles, so the lock springs past its size, while the second value falls evenly from 0.5 to 0.
// Only the input is clamped, not the overshoot.
void EventQuestCard::onLockValue(double v)
{
    const double t = qBound(0.0, v, 1.0);
    m_lockGlyph->setTransform(QEasingCurve(QEasingCurve::OutElastic).valueForProgress(t), (1 - t) * 0.5);
    markPostCardStale(this);
}

// Writes the whole state into the widgets and can be called at any time after build(). It runs on
// each blink step too, so style sheets go through eventStyle(), which skips the ones that have not
// changed.
void EventQuestCard::refresh()
{
    const QString xp = xpBadgeText();
    m_xp->setText(xp);
    m_xp->setVisible(!xp.isEmpty());
    if (!xp.isEmpty())
        eventStyle(m_xp, QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                             .arg(CommunityColors::xpAmber.name(),
                                  AppColors::withOpacity(CommunityColors::xpAmber, 0.15).name(QColor::HexArgb)));
    const QString title = communitypost::text(m_post, QStringLiteral("event_title"));
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    const QString date = dateLine();
    m_date->setText(date);
    m_dateRow->setVisible(!date.isEmpty());
    const QString place = communitypost::text(m_post, QStringLiteral("event_location"));
    m_place->setText(place);
    m_placeRow->setVisible(!place.isEmpty());
    m_eventRow->setVisible(isEvent());
    // A quest has no participants, countdown or button, so the rest is skipped along with the
    // hidden row.
    if (!isEvent()) {
        markPostCardStale(this);
        return;
    }
    m_participants->setText(participantsText());
    const QString countdown = countdownText();
    m_countdown->setVisible(!countdown.isEmpty());
    if (!countdown.isEmpty()) {
        const QColor c = countdownColour();
        // Only the text takes the blink's opacity; the fill and the border keep steady shares of
        // the same colour.
        const QColor shown = AppColors::withOpacity(c, countdownOpacity());
        m_countdown->setText(countdown);
        eventStyle(m_countdown, QStringLiteral("color: %1; background: %2; border: 1px solid %3; "
                                                  "border-radius: 8px; padding: 2px 8px;")
                                       .arg(shown.name(QColor::HexArgb),
                                            AppColors::withOpacity(c, 0.15).name(QColor::HexArgb),
                                            AppColors::withOpacity(c, 0.4).name(QColor::HexArgb)));
    }
    const bool locked = isLocked();
    const bool full = isFull();
    const bool taking = communitypost::flag(m_post, QStringLiteral("is_participating"));
    // The check mark marks a participant of an event that is still open. Once it is over, the same
    // glyph widget shows the lock.
    const bool checked = taking && !locked && !full;
    m_lockGlyph->setVisible(locked || checked);
    m_lockGlyph->setGlyph(checked ? QStringLiteral("check") : QStringLiteral("lock"),
                          checked ? QColor(Qt::white) : CommunityColors::grey500);
    // While the event is open the lock animation rests at 0, which scales the glyph to nothing, so
    // the check mark needs its full size set here.
    if (checked)
        m_lockGlyph->setTransform(1, 0);
    m_button->setText(buttonText());
    m_button->setCursor(buttonTappable() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QColor fill = Qt::transparent, border = AppColors::primary, text = AppColors::primary;
    if (locked || full) {
        fill = CommunityColors::lockedFill;
        border = CommunityColors::grey700;
        text = CommunityColors::grey500;
    } else if (taking) {
        fill = AppColors::primary;
        text = Qt::white;
    }
    // The cast relies on build() having put an EventPillButton in m_button. The inset widens to 32
    // exactly when the glyph is visible.
    static_cast<EventPillButton*>(m_button)->setLook(fill, border, text, locked || checked ? 32 : 16);
    markPostCardStale(this);
}

// Drops the running timer before asking for the next and notes the period in use, which tick()
// compares to see whether the pace must change.
void EventQuestCard::startTicker()
{
    m_ticker.reset();
    m_period = eventcard::tickPeriodMs(m_remaining);
    QPointer<EventQuestCard> self = this;
    m_ticker = m_timers->repeating(std::chrono::milliseconds(m_period), [self] {
        if (self)
            self->tick();
    });
}

// Recomputes the time left and acts on what changed since the last call, so the old values are
// saved first. With force the card is refreshed even if nothing moved.
void EventQuestCard::tick(bool force)
{
    const qint64 old = m_remaining;
    const bool wasEnded = m_ended;
    m_remaining = eventcard::remainingSeconds(m_post, m_postType, m_clock->nowUtc());
    m_ended = m_remaining <= 0;
    if (m_ended != wasEnded) {
        if (m_ended) {
            m_lock->setDirection(QAbstractAnimation::Forward);
            // Stopping first makes the animation play from the beginning even if it was still
            // running backward.
            m_lock->stop();
            m_lock->start();
            m_blink->stop();
            if (isEvent())
                unpin();
        } else {
            // Reached when an ended event gets time again, for example when setPost() brings a
            // later date; the lock then plays in reverse.
            m_lock->setDirection(QAbstractAnimation::Backward);
            m_lock->start();
        }
    }
    // The blink starts on entering the urgent span and stops on leaving it. A new post can cause
    // either, not just the passing of time.
    if (eventcard::isUrgent(m_remaining) && !eventcard::isUrgent(old) && isEvent() && !isBlinking())
        m_blink->start();
    else if (!eventcard::isUrgent(m_remaining) && isBlinking())
        m_blink->stop();
    // Checks the period as well as the window, so the timer is replaced only when one of them
    // changes and not on each tick.
    if (eventcard::inLastTen(m_remaining) != eventcard::inLastTen(old) ||
        eventcard::tickPeriodMs(m_remaining) != m_period)
        startTicker();
    // Far from the start nothing shown moves: the card stays as it is drawn.
    if (!force && m_ended == wasEnded && !eventcard::inLastTen(m_remaining) && !eventcard::inLastTen(old))
        return;
    refresh();
}

// Does nothing for a post without an id. The feed of this scope is looked up by name first, so
// only one that already exists is told.
void EventQuestCard::unpin()
{
    const QString id = communitypost::id(m_post);
    if (id.isEmpty())
        return;
    const auto provider = communityFeedProvider(m_scope);
    if (m_ref.exists(provider.name))
        m_ref.notifier(provider)->markPostUnpinned(id);
}

void EventQuestCard::paintEvent(QPaintEvent*)
{
    // The gradient panel, drawn once per size: a feed's event cards mostly share one.
    QPainter p(this);
    const QColor accent = eventAccent(isEvent());
    const qreal dpr = devicePixelRatioF();
    // The key has to hold everything the picture depends on: size, accent and pixel ratio.
    // Anything else made variable in the drawing below must be added, or cards would get a panel
    // cached for another look.
    const QString key = QStringLiteral("corvanta-event-panel-%1x%2-%3-%4")
                            .arg(width())
                            .arg(height())
                            .arg(accent.rgba(), 0, 16)
                            .arg(dpr);
    QPixmap panel;
    if (!QPixmapCache::find(key, &panel)) {
        // The pixmap is sized in device pixels and drawn in logical ones: a 360 x 180 card at a
        // ratio of 2 gets 720 x 360 pixels.
        panel = QPixmap(size() * dpr);
        panel.setDevicePixelRatio(dpr);
        panel.fill(Qt::transparent);
        QPainter pp(&panel);
        pp.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, AppColors::withOpacity(accent, 0.12));
        g.setColorAt(1, AppColors::withOpacity(accent, 0.04));
        pp.setBrush(g);
        pp.setPen(QPen(AppColors::withOpacity(accent, 0.2), 1));
        pp.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // The painter has to finish before the pixmap is shared with the cache.
        pp.end();
        QPixmapCache::insert(key, panel);
    }
    p.drawPixmap(0, 0, panel);
}

// ---- the confirmation

EventConfirmationDialog::EventConfirmationDialog(ProviderContainer& ref, QString title, QString date,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_timers(ref.read(communityTimersProvider))
    , m_hasDate(!date.isEmpty())
{
    setObjectName(QStringLiteral("eventConfirmation"));
    setMinimumWidth(300);
    auto* v = new QVBoxLayout(this);
    // The top margin leaves room for the badge painted by paintEvent(): 28 above it, 72 for the
    // disc and 16 below, so the heading starts at 116.
    v->setContentsMargins(28, 28 + 72 + 16, 28, 24);
    v->setSpacing(8);
    auto* heading = communityLabel(QStringLiteral("Iscrizione confermata!"), AppTheme::font(22, 800), Qt::white, this);
    heading->setAlignment(Qt::AlignCenter);
    v->addWidget(heading);
    auto* name = communityLabel(title, AppTheme::font(16, 600), AppColors::primary, this);
    name->setAlignment(Qt::AlignCenter);
    name->setWordWrap(true);
    v->addWidget(name);
    if (m_hasDate) {
        auto* when = communityLabel(date, AppTheme::font(13), CommunityColors::grey500, nullptr);
        QWidget* row = eventIconRow(QStringLiteral("clock"), when, this);
        // Must follow eventIconRow(), which turns wrapping on.
        when->setWordWrap(false);
        v->addWidget(row, 0, Qt::AlignCenter);
    }
    auto* note = communityLabel(QStringLiteral("Aggiunto al tuo calendario"), AppTheme::font(12), CommunityColors::grey500, this);
    note->setAlignment(Qt::AlignCenter);
    v->addWidget(note);

    m_run = new QVariantAnimation(this);
    m_run->setDuration(kRunMs);
    m_run->setStartValue(0.0);
    m_run->setEndValue(1.0);
    connect(m_run, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    // The animation and the closing timer both start here in the constructor, so the dialog should
    // be put on screen right after it is made.
    m_run->start();
    // The user may close the dialog before the timer fires; the pointer is then null and nothing
    // happens. The sheet is looked up only at that moment, because the dialog is not inside one
    // yet.
    QPointer<EventConfirmationDialog> self = this;
    m_closer = m_timers->singleShot(std::chrono::milliseconds(kCloseMs), [self] {
        if (self)
            if (AppSheet* sheet = AppSheet::of(self))
                sheet->close();
    });
}

EventConfirmationDialog::~EventConfirmationDialog() = default;

// Returns null, after reporting it, when the context has no overlay host. The host is checked
// before the dialog is made, so nothing is left over in that case.
EventConfirmationDialog* EventConfirmationDialog::open(ProviderContainer& ref, QWidget* context,
                                                       const QString& title, const QString& date)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host) {
        OverlayHost::reportMissing(context, "dialog");
        return nullptr;
    }
    auto* dialog = new EventConfirmationDialog(ref, title, date);
    SheetOptions options;
    options.centerOnDesktop = true;
    options.desktopMaxWidth = 360;
    options.barrier = AppAnim::dialogBarrier;
    host->openSheet(dialog, CommunityColors::dialogPanel, options);
    return dialog;
}

void EventConfirmationDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The panel fades in over the first 30% of the run: at progress 0.15 the curve is halfway
    // along and gives 0.875. The opacity covers only what is painted here; the labels are child
    // widgets and paint themselves.
    const double fade = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(qMin(1.0, m_progress / 0.3));
    p.setOpacity(fade);
    p.setPen(QPen(AppColors::withOpacity(AppColors::primary, 0.3), 1));
    p.setBrush(CommunityColors::dialogPanel);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
    // The badge grows between progress 0.3 and 0.7, so 0.5 is its halfway point. Before that the
    // scale is 0 and it is invisible; the elastic curve then takes it briefly beyond full size.
    const double check = QEasingCurve(QEasingCurve::OutElastic)
                             .valueForProgress(qBound(0.0, (m_progress - 0.3) / 0.4, 1.0));
    // The disc's centre lies 64 below the top: the margin of 28 plus its radius of 36.
    const QPointF centre(width() / 2.0, 28 + 36);
    // The panel had to be drawn before this, as everything from here on is placed around the
    // badge's centre and scaled with it.
    p.translate(centre);
    p.scale(check, check);
    QLinearGradient g(QPointF(-36, -36), QPointF(36, 36));
    g.setColorAt(0, AppColors::primary);
    g.setColorAt(1, AppColors::withOpacity(AppColors::primary, 0.7));
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(AppColors::primary, 0.15));
    // The pale halo goes down first, 8 wider than the disc that then covers its middle.
    p.drawEllipse(QPointF(0, 0), 44, 44);
    p.setBrush(g);
    p.drawEllipse(QPointF(0, 0), 36, 36);
    // Half of 32 to the left and above puts the icon in the middle of the disc.
    IconsaxIcon::paint(p, QPointF(-16, -16), QStringLiteral("calendar"), 32, Qt::white);
}
