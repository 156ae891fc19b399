/*
 * Shows one event post in a bottom sheet and lets the user join or leave it. Helpers at the top
 * turn raw JSON fields into display text and decide whether the event has passed; the constructor
 * lays out the fixed parts once, and render() refreshes those that change. They all come from
 * m_post, the sheet's own copy: toggleParticipate() alters it ahead of the server's answer,
 * renders, then confirms or restores it and renders again. m_busy spans that wait and blocks a
 * second toggle. A successful join of a dated event also asks for its calendar link to be opened.
 */
#include "features/profiles/event_detail_sheet.h"

#include "core/config/api_config.h"
#include "core/net/user_error_text.h"
#include "core/platform/clock.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/theme.h"
#include "core/utils/haptics.h"
#include "features/community/client_community_ops.h"
#include "features/community/community_ops_provider.h"
#include "features/profiles/profile_format.h"
#include "features/profiles/user_profile_parts.h"
#include "kit/app_overlay.h"
#include "kit/draggable_sheet_frame.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/styled_text.h"

#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace eventdetail {

// Only reorders the three parts; it does not check that they are numbers or a real day, so "a-b-c"
// gives "c/b/a".
QString formatDate(const QString& date)
{
    const QStringList parts = date.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return date;
    return parts[2] + QLatin1Char('/') + parts[1] + QLatin1Char('/') + parts[0];
}

// The given time itself is the limit: an event on "2025-06-01" at "18:30" is still open at exactly
// 18:30:00 and ended right after. Input that cannot be read returns false, which keeps the event
// open.
bool isExpired(const QString& date, const QString& time, const QDateTime& nowLocal)
{
    if (date.isEmpty())
        return false;
    const QStringList parts = date.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return false;
    bool okY = false, okM = false, okD = false;
    const int y = parts[0].toInt(&okY);
    const int m = parts[1].toInt(&okM);
    const int d = parts[2].toInt(&okD);
    if (!okY || !okM || !okD)
        return false;
    // Used when there is no time: the day then counts until 23:59. Hour and minute are replaced
    // separately, so "18:xx" gives 18:59, and "18" without a colon leaves 23:59.
    int hour = 23;
    int minute = 59;
    if (time.contains(QLatin1Char(':'))) {
        const QStringList hm = time.split(QLatin1Char(':'));
        bool ok = false;
        const int h = hm[0].toInt(&ok);
        if (ok)
            hour = h;
        const int mi = hm.value(1).toInt(&ok);
        if (ok)
            minute = mi;
    }
    const QDate day(y, m, d);
    const QTime at(hour, minute);
    // toInt() lets through numbers no calendar or clock has, so the ranges are checked here:
    // "2025-02-30" or "25:00" ends as not expired.
    if (!day.isValid() || !at.isValid())
        return false;
    return nowLocal > QDateTime(day, at, Qt::LocalTime);
}

QString titleOf(const QJsonObject& post)
{
    const QString title = post.value(QStringLiteral("event_title")).toString().trimmed();
    // Tested after trimming, so a title made only of spaces falls through to the headline.
    if (!title.isEmpty())
        return title;
    const QString headline = post.value(QStringLiteral("banner_headline")).toString().trimmed();
    return headline.isEmpty() ? QStringLiteral("Evento") : headline;
}

QString participantsLine(const QJsonObject& post)
{
    const qint64 count = post.value(QStringLiteral("participant_count")).toInteger(0);
    const QJsonValue cap = post.value(QStringLiteral("max_participants"));
    // Without a numeric max_participants there is no limit, and the count stands alone; null or a
    // text such as "20" is treated the same way. A count of 3 with a cap of 20 reads "3 / 20
    // partecipanti".
    if (cap.isDouble())
        return QStringLiteral("%1 / %2 partecipanti").arg(count).arg(cap.toInteger());
    return QStringLiteral("%1 partecipanti").arg(count);
}

} // namespace eventdetail

using namespace eventdetail;

namespace {

// Missing, null and non-text values all come out empty, which the constructor takes as a reason to
// leave the row out.
QString eventText(const QJsonObject& post, const char* key)
{
    const QJsonValue v = post.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

QString eventPostId(const QJsonObject& post)
{
    return profileformat::idText(post.value(QStringLiteral("id"))).trimmed();
}

// The object name goes on the label, not on the row, so the text can be found again later; the
// constructor gets m_count that way. If neither icon has glyphs, the row holds the text alone.
QWidget* metaRow(const QString& icon, const QString& fallbackIcon, const QString& text, const char* name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 4, 0, 4);
    l->setSpacing(10);
    const QString shown = IconsaxIcon::hasGlyphs(icon) ? icon : fallbackIcon;
    if (IconsaxIcon::hasGlyphs(shown))
        l->addWidget(new IconsaxIcon(shown, 16, AppColors::textSecondary, row));
    QLabel* label =
        StyledText::label(text, 14, 400, AppColors::text, row, StyledText::Option::paletteColour);
    label->setObjectName(QLatin1String(name));
    label->setWordWrap(true);
    l->addWidget(label, 1);
    return row;
}

} // namespace

EventDetailSheet::EventDetailSheet(ProviderContainer& ref, QJsonObject post, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
    , m_post(std::move(post))
{
    setObjectName(QStringLiteral("eventDetailSheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent because scroll->setWidget() below takes ownership of it.
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(20, 0, 20, 12);
    col->setSpacing(0);

    const QColor blue = AppColors::info;
    QLabel* badge = StyledText::label(QStringLiteral("EVENTO"), 11, 700, blue, page,
                                      StyledText::Option::paletteColour);
    badge->setObjectName(QStringLiteral("eventBadge"));
    // HexArgb writes the alpha into the colour's name. The default format would drop it and turn
    // the light tint opaque.
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; padding: 4px 8px; }")
                             .arg(AppColors::withOpacity(blue, 0.2).name(QColor::HexArgb)));
    auto* badgeRow = new QHBoxLayout;
    badgeRow->addWidget(badge);
    badgeRow->addStretch(1);
    col->addLayout(badgeRow);
    col->addSpacing(12);
    QLabel* title = StyledText::label(titleOf(m_post), 22, 700, AppColors::text, page,
                                      StyledText::Option::paletteColour);
    title->setObjectName(QStringLiteral("eventTitle"));
    title->setWordWrap(true);
    col->addWidget(title);
    // The post's content stands in for a blank subhead. When both are blank, the spacing is left
    // out together with the label.
    QString description = eventText(m_post, "banner_subhead").trimmed();
    if (description.isEmpty())
        description = eventText(m_post, "content").trimmed();
    if (!description.isEmpty()) {
        col->addSpacing(10);
        QLabel* d = StyledText::label(description, 14, 400, AppColors::textSecondary, page,
                                      StyledText::Option::paletteColour);
        d->setObjectName(QStringLiteral("eventDescription"));
        d->setWordWrap(true);
        col->addWidget(d);
    }
    col->addSpacing(18);
    const QString date = eventText(m_post, "event_date");
    const QString time = eventText(m_post, "event_time");
    if (!date.isEmpty())
        col->addWidget(metaRow(QStringLiteral("calendar-1"), QStringLiteral("calendar"),
                               formatDate(date) + (time.isEmpty() ? QString() : QStringLiteral(" · ") + time), "eventDate",
                               page));
    const QString location = eventText(m_post, "event_location").trimmed();
    if (!location.isEmpty())
        col->addWidget(metaRow(QStringLiteral("location"), QStringLiteral("map"), location, "eventLocation", page));
    QWidget* countRow = metaRow(QStringLiteral("people"), {}, participantsLine(m_post), "eventParticipants", page);
    // render() uses this pointer without a null check, so the name has to match the one passed to
    // metaRow() just above.
    m_count = countRow->findChild<QLabel*>(QStringLiteral("eventParticipants"));
    col->addWidget(countRow);

    auto* note = new QFrame(page);
    note->setObjectName(QStringLiteral("eventEndedNote"));
    // The selector names this one frame. A plain QFrame rule would also style the label inside,
    // since QLabel derives from QFrame.
    note->setStyleSheet(QStringLiteral("QFrame#eventEndedNote { background: %1; border-radius: 10px; }")
                            .arg(AppColors::withOpacity(AppColors::text, 0.05).name(QColor::HexArgb)));
    auto* nl = new QVBoxLayout(note);
    nl->setContentsMargins(12, 10, 12, 10);
    QLabel* noteText =
        StyledText::label(QStringLiteral("Questo evento è terminato"), 13, 400,
                          AppColors::textSecondary, note, StyledText::Option::paletteColour);
    noteText->setObjectName(QStringLiteral("eventEndedText"));
    nl->addWidget(noteText);
    col->addSpacing(12);
    col->addWidget(note);
    m_endedNote = note;
    col->addStretch(1);
    scroll->setWidget(page);
    // Has to come after setWidget(), which switches the page's background filling on.
    page->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* bar = new QWidget(this);
    auto* bl = new QVBoxLayout(bar);
    bl->setContentsMargins(20, 8, 20, 16);
    m_button = profileparts::actionButton(QStringLiteral("Partecipa"), profileparts::ButtonLook::filled,
                                          QStringLiteral("eventParticipate"), bar);
    m_button->setMinimumHeight(50);
    connect(m_button, &QPushButton::clicked, this, [this] { fireAndForget(toggleParticipate(), "[Event]"); });
    bl->addWidget(m_button);
    column->addWidget(bar);
    // Comes last because render() needs m_count, m_endedNote and m_button to exist.
    render();
}

// Reads the clock on each call, so the answer can change while the sheet is open; the screen
// follows at the next render().
bool EventDetailSheet::isEnded() const
{
    return isExpired(eventText(m_post, "event_date"), eventText(m_post, "event_time"),
                     m_ref.read(clockProvider)->nowUtc().toLocalTime());
}

// Someone who has joined never sees the event as full, otherwise the button for leaving would be
// disabled. At 20 of 20 this is false for a participant and true for anyone else.
bool EventDetailSheet::isFull() const
{
    const QJsonValue cap = m_post.value(QStringLiteral("max_participants"));
    const bool joined = m_post.value(QStringLiteral("is_participating")).toBool(false);
    return cap.isDouble() && !joined && m_post.value(QStringLiteral("participant_count")).toInteger(0) >= cap.toInteger();
}

void EventDetailSheet::render()
{
    m_count->setText(participantsLine(m_post));
    const bool ended = isEnded();
    m_endedNote->setVisible(ended);
    // Hides the whole bar, so that its margins disappear together with the button.
    m_button->parentWidget()->setVisible(!ended);
    const bool joined = m_post.value(QStringLiteral("is_participating")).toBool(false);
    // isFull() is false for a participant, so testing it first cannot hide the label for leaving.
    const QString label = isFull() ? QStringLiteral("Posti esauriti")
        : joined                   ? QStringLiteral("Annulla partecipazione")
                                   : QStringLiteral("Partecipa");
    m_button->setProperty("label", label);
    if (joined)
        m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 12px; }")
                                    .arg(AppColors::text.name(), AppColors::withOpacity(AppColors::text, 0.06).name(QColor::HexArgb),
                                         AppColors::withOpacity(AppColors::text, 0.2).name(QColor::HexArgb)));
    else
        m_button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 12px; }"
                                               "QPushButton:disabled { background: %3; }")
                                    .arg(AppColors::onPrimary.name(), AppColors::primary.name(),
                                         AppColors::withOpacity(AppColors::primary, 0.4).name(QColor::HexArgb)));
    profileparts::setButtonBusy(m_button, m_busy);
    // Set after setButtonBusy(), so this line has the last word on whether the button can be
    // pressed.
    m_button->setEnabled(!m_busy && !isFull());
}

// Remembers the two old values, changes m_post and renders, and only then waits for the server. A
// failure puts both values back; a success may correct the count. At the end m_busy is cleared
// before render(), which would otherwise draw the button as busy, and toggleFinished() follows.
// The early returns do not emit it.
QCoro::Task<> EventDetailSheet::toggleParticipate()
{
    const QString id = eventPostId(m_post);
    if (m_busy || id.isEmpty())
        co_return;
    const bool joined = m_post.value(QStringLiteral("is_participating")).toBool(false);
    // Kept as the raw JSON value, so that a rollback can tell a missing key or null from a 0.
    const QJsonValue countBefore = m_post.value(QStringLiteral("participant_count"));
    const qint64 count = countBefore.toInteger(0);
    const QJsonValue cap = m_post.value(QStringLiteral("max_participants"));
    if (!joined && cap.isDouble() && count >= cap.toInteger()) {
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(QStringLiteral("Posti esauriti"), AppColors::surface, 4000);
        co_return;
    }
    const QJsonValue joinedBefore = m_post.value(QStringLiteral("is_participating"));
    m_busy = true;
    m_post.insert(QStringLiteral("is_participating"), !joined);
    // From 12 participants, joining shows 13 and leaving shows 11 until the answer arrives.
    m_post.insert(QStringLiteral("participant_count"), joined ? count - 1 : count + 1);
    render();
    // The sheet may be destroyed during the wait, so members are off limits after co_await until
    // self has been checked. The id and the old values are locals and live on in the coroutine's
    // frame.
    QPointer<EventDetailSheet> self(this);
    auto ops = m_ref.read(clientCommunityOpsProvider);
    QString failure;
    QJsonObject answer;
    try {
        answer = co_await ops->toggleEventParticipation(id, !joined);
    } catch (...) {
        // std::current_exception() returns the exception only inside the handler, so the text is
        // made here, while the rollback waits for the check of self.
        failure = userMessage(std::current_exception(), "[Event]");
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        const QJsonValue served = answer.value(QStringLiteral("participant_count"));
        // Accepts the server's count only as a whole number. For 12.5 toInteger() falls back to 0,
        // the comparison fails and the local estimate stays.
        if (served.isDouble() && served.toDouble() == double(served.toInteger()))
            m_post.insert(QStringLiteral("participant_count"), served.toInteger());
        // joined still holds the state before the tap, so this branch is a completed join; leaving
        // opens no calendar.
        if (!joined) {
            Haptics::medium();
            if (!eventText(m_post, "event_date").isEmpty())
                launchEventIcs();
        }
    } else {
        // Takes back the early change; a key the post did not have before is removed again.
        if (joinedBefore.isUndefined())
            m_post.remove(QStringLiteral("is_participating"));
        else
            m_post.insert(QStringLiteral("is_participating"), joinedBefore);
        if (countBefore.isUndefined())
            m_post.remove(QStringLiteral("participant_count"));
        else
            m_post.insert(QStringLiteral("participant_count"), countBefore);
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnack(QStringLiteral("Errore: ") + failure, true, 4000);
    }
    m_busy = false;
    render();
    Q_EMIT toggleFinished();
}

// The join has already succeeded when this runs, so a link that cannot be built or opened is only
// logged and does not undo anything.
void EventDetailSheet::launchEventIcs()
{
    QString link;
    try {
        link = ApiConfig::baseUrl() + QStringLiteral("/api/community/posts/") + ApiConfig::segment(eventPostId(m_post))
            + QStringLiteral("/calendar.ics");
    } catch (const std::exception& e) {
        qDebug().noquote() << "[Event] no calendar link:" << e.what();
        return;
    }
    // https, or the API base itself when it is plain http on loopback (the local backend).
    if (!m_ref.read(urlOpenerProvider)->openSignInPage(QUrl(link, QUrl::StrictMode)))
        qDebug().noquote() << "[Event] calendar link not opened";
}

// The sheet keeps ref as a reference, so the container has to outlive it. The post is taken by
// value and moved in, so toggling leaves the caller's object as it was. A null context completes
// at once without a sheet.
QCoro::Task<> showEventDetailSheet(QWidget* context, ProviderContainer& ref, QJsonObject post)
{
    if (!context)
        co_return;
    auto* frame = new DraggableSheetFrame(0.78, 0.45, 0.95);
    frame->setObjectName(QStringLiteral("eventDetailFrame"));
    frame->body()->addWidget(new EventDetailSheet(ref, std::move(post), frame));
    SheetOptions options;
    options.isScrollControlled = true;
    options.barrier = AppColors::withOpacity(QColor(Qt::black), 0.65);
    co_await showAppBottomSheet(context, frame, AppColors::surface, options);
}
