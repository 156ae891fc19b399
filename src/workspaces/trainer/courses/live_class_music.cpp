/*
 * Builds the music panel and keeps it in step with two flags: whether the music is unfolded and
 * whether the Spotify prompt is due. The constructor calls buildMusicPanel() only if the course
 * has links and then starts the prompt's wait. After that the chip, the panel's header and the end
 * of the wait each change a flag and call refreshMusic(), which sets what is visible. Links and
 * the sign-in page are opened outside the modal, through the container.
 */
#include "workspaces/trainer/courses/live_class_modal.h"

#include "core/config/api_config.h"
#include "core/platform/provider_container.h"
#include "core/platform/url_opener.h"
#include "core/state/url_opener_provider.h"
#include "core/theme/theme.h"
#include "core/theme/trainer_courses_palette.h"
#include "features/live/websocket_service.h"
#include "kit/styled_text.h"
#include "workspaces/trainer/courses/courses_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <chrono>

// The live class's music panel: the first link with its service, the Spotify prompt and the
// other links.

namespace cui = coursesui;

// Called once, from the constructor, so the 4000 ms count from there. For other services no timer
// is made and the prompt stays hidden.
void LiveClassModal::checkSpotifyIfNeeded()
{
    // The prompt only after a while, and only while the view lives (the timer dies with it).
    if (m_isSpotify)
        m_spotifyWait = m_timers->singleShot(std::chrono::milliseconds(kSpotifyWaitMs), [this] {
            // Nothing sets this back to false, so once due the prompt stays for the rest of the
            // lesson. If the panel is folded at that moment, the card appears when it is unfolded.
            m_spotifyPromptVisible = true;
            m_spotifyWait.reset();
            refreshMusic();
        });
}

// Needs at least one link, since it reads the first without checking; the constructor makes sure
// of that. The panel has two parts: a header that is always visible and a body that folds away.
// Like the exercise card, it is a child of the modal until arrange() places it.
QWidget* LiveClassModal::buildMusicPanel()
{
    auto* panel = cui::styledBox(
        QStringLiteral("musicPanel"),
        QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %1, stop:1 %2);"
                       " border: 1px solid %3; border-radius: 16px;")
            .arg(cui::argb(AppColors::withOpacity(CourseColors::musicPurple, 0.15)),
                 cui::argb(AppColors::withOpacity(CourseColors::musicPink, 0.1)),
                 cui::argb(AppColors::withOpacity(CourseColors::musicPurple, 0.35))),
        this);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(10);
    const QJsonObject& first = m_links.first();
    // Any type other than "youtube", a missing one included, gets the Spotify name, colour and
    // note sign. The prompt doesn't look at this variable but at m_isSpotify.
    const bool youtube = first.value(QLatin1String("type")).toString() == QLatin1String("youtube");
    const QString service = youtube ? QStringLiteral("YouTube") : QStringLiteral("Spotify");
    const QColor tone = youtube ? CourseColors::youtube : CourseColors::spotify;

    m_musicHeader = new QPushButton(panel);
    m_musicHeader->setObjectName(QStringLiteral("musicHeader"));
    m_musicHeader->setCursor(Qt::PointingHandCursor);
    // The button's own text is empty and its size hint ignores the layout inside, so without a
    // minimum height the two lines of text would not get enough room.
    m_musicHeader->setMinimumHeight(44);
    m_musicHeader->setStyleSheet(
        QStringLiteral("QPushButton#musicHeader { background: transparent; border: none; }"));
    auto* hr = new QHBoxLayout(m_musicHeader);
    hr->setContentsMargins(0, 0, 0, 0);
    hr->setSpacing(10);
    hr->addWidget(StyledText::label(youtube ? QStringLiteral("▶") : QStringLiteral("♪"), 18, 700,
                                    tone, m_musicHeader, StyledText::Option::fontInSheet));
    auto* ht = new QVBoxLayout;
    ht->setSpacing(0);
    // The fallback is used only when the title is missing or not a string. An empty string is
    // shown as it is.
    const QJsonValue title = first.value(QLatin1String("title"));
    ht->addWidget(
        StyledText::label(title.isString() ? title.toString() : QStringLiteral("Workout Mix"), 14,
                          700, AppColors::text, m_musicHeader, StyledText::Option::fontInSheet));
    ht->addWidget(StyledText::label(service, 12, 400, AppColors::textSecondary, m_musicHeader,
                                    StyledText::Option::fontInSheet));
    hr->addLayout(ht, 1);
    // Left empty here; refreshMusic() sets the arrow according to the fold state.
    m_musicArrow = StyledText::label(QString(), 14, 700, AppColors::grey300, m_musicHeader,
                                     StyledText::Option::fontInSheet);
    hr->addWidget(m_musicArrow);
    // Does the same as the chip in the top bar. Both go through toggleMusic(), so they can't
    // disagree about the state.
    connect(m_musicHeader, &QPushButton::clicked, this, [this] { toggleMusic(); });
    col->addWidget(m_musicHeader);

    // Holds everything that folds away. The header is outside it and stays clickable to unfold the
    // panel again.
    m_musicBody = new QWidget(panel);
    auto* bl = new QVBoxLayout(m_musicBody);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(10);
    m_openLink = cui::filledButton(QStringLiteral("↗  Apri in ") + service, AppColors::text, tone,
                                   m_musicBody);
    m_openLink->setObjectName(QStringLiteral("openMusicLink"));
    // The address is copied into the handler, because the click comes long after this method has
    // returned.
    const QString firstUrl = first.value(QLatin1String("url")).toString();
    connect(m_openLink, &QPushButton::clicked, this,
            [this, firstUrl] { cui::openMusicLink(m_container, firstUrl); });
    bl->addWidget(m_openLink);

    // Built for YouTube links as well, so that refreshMusic() can set its visibility without a
    // null check.
    m_spotifyCard =
        cui::styledBox(QStringLiteral("spotifyPrompt"),
                       QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px;")
                           .arg(cui::argb(AppColors::withOpacity(CourseColors::spotify, 0.12)),
                                cui::argb(AppColors::withOpacity(CourseColors::spotify, 0.4))),
                       m_musicBody);
    auto* sc = new QVBoxLayout(m_spotifyCard);
    sc->setContentsMargins(12, 10, 12, 10);
    sc->setSpacing(8);
    auto* prompt = StyledText::label(
        QStringLiteral("Connetti Spotify Premium per la riproduzione automatica con il timer"), 12,
        500, CourseColors::spotify, m_spotifyCard, StyledText::Option::fontInSheet);
    prompt->setWordWrap(true);
    sc->addWidget(prompt);
    m_connect = cui::filledButton(QStringLiteral("🔗  Connetti Spotify"), AppColors::onPrimary,
                                  CourseColors::spotify, m_spotifyCard);
    m_connect->setObjectName(QStringLiteral("connectSpotify"));
    // The address is put together at the click, from the base in force at that time, and opened by
    // the container's URL opener. The modal doesn't wait for a result, and the card stays visible
    // afterwards.
    connect(m_connect, &QPushButton::clicked, this, [this] {
        // The configured base as it is: the loopback http of the stand-in is let through too.
        const QUrl page(ApiConfig::baseUrl() + QStringLiteral("/api/spotify/authorize"));
        m_container.read(urlOpenerProvider)->openSignInPage(page);
    });
    sc->addWidget(m_connect);
    bl->addWidget(m_spotifyCard);

    // The first link already has the header and the open button, so the list begins at index 1:
    // three links give two rows here. With a single link the heading is not created either, and
    // m_otherHeading stays null.
    if (m_links.size() >= 2) {
        m_otherHeading =
            StyledText::label(QStringLiteral("Altre Playlist"), 12, 700, AppColors::grey300,
                              m_musicBody, StyledText::Option::fontInSheet);
        bl->addWidget(m_otherHeading);
        for (int i = 1; i < m_links.size(); ++i) {
            const QJsonObject& link = m_links.at(i);
            // Decided for each link on its own, so the list can mix both services whatever the
            // first link is.
            const bool yt =
                link.value(QLatin1String("type")).toString() == QLatin1String("youtube");
            auto* row = new QPushButton(m_musicBody);
            row->setObjectName(QStringLiteral("otherPlaylist"));
            row->setCursor(Qt::PointingHandCursor);
            row->setMinimumHeight(40);
            row->setStyleSheet(QStringLiteral("QPushButton#otherPlaylist { background: %1; border: "
                                              "none; border-radius: 10px; }")
                                   .arg(cui::argb(AppColors::white(0.05))));
            auto* rl = new QHBoxLayout(row);
            rl->setContentsMargins(10, 4, 10, 4);
            rl->setSpacing(10);
            rl->addWidget(StyledText::label(yt ? QStringLiteral("▷") : QStringLiteral("♪"), 15, 700,
                                            yt ? CourseColors::youtube : CourseColors::spotify, row,
                                            StyledText::Option::fontInSheet));
            const QJsonValue t = link.value(QLatin1String("title"));
            auto* name =
                StyledText::label(t.isString() ? t.toString() : QStringLiteral("Playlist"), 13, 500,
                                  AppColors::text, row, StyledText::Option::fontInSheet);
            name->setObjectName(QStringLiteral("otherPlaylistTitle"));
            rl->addWidget(name, 1);
            rl->addWidget(StyledText::label(QStringLiteral("›"), 16, 700, AppColors::grey500, row,
                                            StyledText::Option::fontInSheet));
            // Copied for each row, so every button opens its own link.
            const QString url = link.value(QLatin1String("url")).toString();
            connect(row, &QPushButton::clicked, this,
                    [this, url] { cui::openMusicLink(m_container, url); });
            bl->addWidget(row);
            m_otherRows << row;
        }
    }
    col->addWidget(m_musicBody);
    return panel;
}

// Safe to call at any time once the widgets are built: it only copies the flags into them. It runs
// at each full refresh, after a toggle and when the prompt's wait ends.
void LiveClassModal::refreshMusic()
{
    if (m_musicChip) {
        m_musicChip->setText(m_showMusic ? QStringLiteral("♪ Music") : QStringLiteral("🔇 Music"));
        // One tone gives the text, the background at 0.15 and the border at 0.4 opacity, so the
        // whole chip turns grey when the music is folded.
        const QColor tone = m_showMusic ? CourseColors::musicPurple : AppColors::grey500;
        m_musicChip->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; "
                           "border-radius: 14px;"
                           " padding: 6px 12px; font-size: 12px; font-weight: 600; }")
                .arg(cui::argb(tone), cui::argb(AppColors::withOpacity(tone, 0.15)),
                     cui::argb(AppColors::withOpacity(tone, 0.4))));
    }
    // The arrow, the body and the Spotify card are created together with the panel, so this one
    // check covers all three.
    if (!m_music)
        return;
    m_musicArrow->setText(m_showMusic ? QStringLiteral("▲") : QStringLiteral("▼"));
    // Hiding the body hides everything in it, but each child keeps its own setting. That is why
    // the card's visibility can be set below even while the panel is folded.
    m_musicBody->setVisible(m_showMusic);
    // Both conditions are needed: the service must be Spotify and the wait must be over. With a
    // Spotify link the card is therefore hidden at first and appears later.
    m_spotifyCard->setVisible(m_isSpotify && m_spotifyPromptVisible);
}
