/*
 * Builds the leaderboard page and keeps it in step with the providers it watches. A stack holds
 * three pages, placeholder, error and content, and the state of the leaderboard data picks one.
 * The constructor creates the widgets first and then starts the timer and the watches, whose
 * callbacks write into those widgets. New data passes through showData, which refills the ranking
 * and rebuilds the tiers and the challenge card. Gem changes pass through updateGems, which adds
 * the pending quest gems to the header and the user's own row.
 */
#include "workspaces/client/leaderboard_screen.h"

#include "core/models/client_profile.h"
#include "core/net/user_error_text.h"
#include "core/platform/app_navigator.h"
#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/state/core_providers.h"
#include "core/theme/social_palette.h"
#include "core/theme/theme.h"
#include "features/live/intent_sheets.h"
#include "features/live/websocket_service.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"
#include "workspaces/client/client_provider.h"
#include "workspaces/client/leaderboard_parts.h"
#include "workspaces/client/leaderboard_rules.h"
#include "workspaces/client/member_profile_sheet.h"
#include "workspaces/client/social_sheet_parts.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace std::chrono_literals;

const Provider<TimerSource> leaderboardTimersProvider{QStringLiteral("leaderboardTimersProvider"),
                                                      [](ProviderContainer&) { return std::make_shared<TimerSource>(); }};

namespace {

QPushButton* leaderboardRoundButton(const QString& icon, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedSize(40, 40);
    b->setCursor(Qt::PointingHandCursor);
    b->setIcon(QIcon(IconsaxIcon::pixmap(icon, 18, AppColors::text, 2.0)));
    b->setIconSize(QSize(18, 18));
    // The radius is half of the fixed 40 px side, which makes the button a circle.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 20px; }")
                         .arg(AppColors::white(0.08).name(QColor::HexArgb)));
    return b;
}

// A row that reports a click on its empty parts (the quests heading).
class LeaderboardClickRow : public QWidget {
public:
    // The callback is called without a check, so it must not be empty.
    LeaderboardClickRow(std::function<void()> tapped, QWidget* parent)
        : QWidget(parent)
        , m_tapped(std::move(tapped))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Qt sends the release to where the press began even if the pointer has left, so the
        // position is tested: dragging off the row before letting go cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            m_tapped();
    }

private:
    std::function<void()> m_tapped;
};

} // namespace

// The container is kept by reference and used by later callbacks, so it must outlive the screen.
LeaderboardScreen::LeaderboardScreen(ProviderContainer& ref, QWidget* parent)
    : QWidget(parent)
    , m_ref(ref)
{
    setObjectName(QStringLiteral("leaderboardScreen"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("QWidget#leaderboardScreen { background: %1; }").arg(SocialPalette::page.name()));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    outer->addWidget(m_stack);
    // The order of the addWidget calls fixes the page numbers used by the leaderboard watch below:
    // 0 is this placeholder, 1 the error, 2 the scrolling content.
    m_stack->addWidget(new LeaderboardShimmer(10, m_stack));
    m_error = StyledText::label(QString(), 14, 600, SocialPalette::red, m_stack);
    m_error->setObjectName(QStringLiteral("leaderboardError"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    m_stack->addWidget(m_error);

    auto* scroll = new QScrollArea(m_stack);
    scroll->setObjectName(QStringLiteral("leaderboardScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the page scrolls vertically and its columns
    // reflow instead of being cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is kept on even for short content, so the usable width does not jump when the page
    // grows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"
                                         "QScrollBar:vertical { background: transparent; width: 6px; }"
                                         "QScrollBar::handle:vertical { background: %1; border-radius: 3px; }")
                              .arg(AppColors::white(0.15).name(QColor::HexArgb)));
    // Created without a parent because setWidget below hands its ownership to the scroll area.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("leaderboardContent"));
    // The selector names this one widget; a bare background rule would cascade to the children as
    // well.
    m_content->setStyleSheet(QStringLiteral("QWidget#leaderboardContent { background: transparent; }"));
    auto* centre = new QHBoxLayout(m_content);
    centre->setContentsMargins(16, 0, 16, 0);
    auto* columnBox = new QWidget(m_content);
    // On a wide window the column stops growing at 640 px.
    columnBox->setMaximumWidth(640);
    m_column = new QVBoxLayout(columnBox);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    centre->addWidget(columnBox);
    scroll->setWidget(m_content);
    m_stack->addWidget(scroll);

    m_column->addWidget(buildHeader(columnBox));
    m_body = new QWidget(columnBox);
    m_column->addWidget(m_body);
    // Countdown: the set's timer icon and the text, centred, both in yellow.
    auto* countdownRow = new QWidget(columnBox);
    countdownRow->setObjectName(QStringLiteral("leaderboardCountdownRow"));
    auto* countdownLine = new QHBoxLayout(countdownRow);
    countdownLine->setContentsMargins(0, 0, 0, 0);
    countdownLine->setSpacing(6);
    countdownLine->addStretch(1);
    auto* timer = new IconsaxIcon(QStringLiteral("timer"), 14, SocialPalette::yellow, countdownRow);
    timer->setObjectName(QStringLiteral("leaderboardCountdownIcon"));
    countdownLine->addWidget(timer, 0, Qt::AlignVCenter);
    m_countdownLabel = StyledText::label(QString(), 13, 700, SocialPalette::yellow, countdownRow);
    m_countdownLabel->setObjectName(QStringLiteral("leaderboardCountdown"));
    countdownLine->addWidget(m_countdownLabel, 0, Qt::AlignVCenter);
    countdownLine->addStretch(1);
    m_column->addWidget(countdownRow);
    auto* challengeSlot = new QWidget(columnBox);
    // showData looks the slot up by this name and uses the result unchecked, so both strings must
    // change together.
    challengeSlot->setObjectName(QStringLiteral("leaderboardChallengeSlot"));
    // The constructor installs the layout on the slot; showData reaches it again through layout().
    new QVBoxLayout(challengeSlot);
    challengeSlot->layout()->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(challengeSlot);
    QLabel* heading = StyledText::label(QStringLiteral("CLASSIFICHE"), 12, 800,
                                        AppColors::textSecondary, columnBox);
    m_column->addWidget(heading);
    m_ranking = new LeaderboardRankingList(columnBox);
    m_column->addWidget(m_ranking);
    // Passing this as the context drops the connection with the screen. The sheet is a coroutine,
    // and the handler starts it without waiting for its end.
    connect(m_ranking, &LeaderboardRankingList::memberTapped, this, [this](const QString& id) {
        fireAndForget(showMemberProfileSheet(this, m_ref, id), "[Leaderboard]");
    });
    // Also creates the badge that the quest watch at the end of the constructor writes to, so it
    // has to come before that watch.
    m_column->addWidget(buildQuestsSection(columnBox));
    m_column->addSpacing(120);

    // The callback captures this directly, so the timer must not outlive the screen. The first
    // tick comes after a full minute, hence the direct call that follows; without it the label
    // would stay blank until then.
    m_timer = ref.read(leaderboardTimersProvider)->repeating(60s, [this] { updateCountdown(); });
    updateCountdown();

    // The watch callbacks hold a guarded pointer that turns null when the screen is destroyed, and
    // each tests it before touching a member.
    QPointer<LeaderboardScreen> self(this);
    ref.watch<QJsonObject>(leaderboardProvider, this, [self](const AsyncValue<QJsonObject>& v) {
        if (!self)
            return;
        // A settled error wins over an older value. While a refresh runs the error is passed over:
        // the screen shows the value if there is one, otherwise the placeholder, so a retry after
        // a failed first load goes back to page 0.
        if (v.hasError() && !v.isRefreshing) {
            self->m_error->setText(QStringLiteral("Errore: ") + userMessage(v.exception, "[Leaderboard]"));
            self->m_stack->setCurrentIndex(1);
        } else if (v.hasValue()) {
            // The page is filled before it is brought to the front, so stale or empty content is
            // not shown first.
            self->showData(*v.value);
            self->m_stack->setCurrentIndex(2);
        } else {
            self->m_stack->setCurrentIndex(0);
        }
    });
    // Reconciled at start too: a reopened screen never counts a quest twice.
    ref.watch<ClientProfile>(clientDataProvider, this, [self](const AsyncValue<ClientProfile>& v) {
        if (!self)
            return;
        // Reconciling must precede the gem update. If the client data now says 130 and 30 were
        // pending from 100, the old delta would make the header read 160. Loading or failed data
        // passes nullopt, which leaves the pending gems alone.
        reconcileQuestGems(self->m_ref, v.hasValue() ? std::optional<int>(v.value->gems) : std::nullopt);
        // Called explicitly because the client's gems can change while the delta stays the same,
        // and then the delta watch has nothing to report.
        self->updateGems();
    });
    // Carries a quest toggle to the header and the own row at once, before the client data has
    // been fetched again.
    ref.watch<int>(optimisticGemsDeltaProvider, this, [self](const int&) {
        if (self)
            self->updateGems();
    });
    ref.watch<QJsonArray>(rawClientDataProvider, this, [self](const AsyncValue<QJsonArray>& v) {
        if (self)
            self->m_questBadge->setText(leaderboardQuestBadgeText(v));
    });
}

LeaderboardScreen::~LeaderboardScreen() = default;

QString LeaderboardScreen::countdownText() const
{
    return m_countdown;
}

QString LeaderboardScreen::headerGemsText() const
{
    // Read back from the label, so the result includes the gem symbol in front of the number.
    return m_gems->text();
}

void LeaderboardScreen::updateCountdown()
{
    // The countdown ends at a midnight of the zone it is given, so the UTC time is converted
    // first; passing UTC would aim at the wrong hour for most users. Seconds are dropped from the
    // text, so a tick a minute is enough.
    m_countdown = leaderboardCountdown(m_ref.read(clockProvider)->nowUtc().toLocalTime());
    m_countdownLabel->setText(m_countdown);
}

void LeaderboardScreen::updateGems()
{
    // Read once and used for both places, so the header and the own row show the same pending
    // gems. With 120 gems and a delta of 10 the header reads 130. The model receives the delta
    // alone, not the sum, because it has its own gems for each row.
    const int delta = m_ref.get(optimisticGemsDeltaProvider);
    m_gems->setText(QStringLiteral("🔶 ") + QString::number(leaderboardClientGems(m_ref) + delta));
    m_ranking->rankingModel()->setGemsDelta(delta);
}

// Creates m_gems, which updateGems writes to, so the header must be built before the watches
// start.
QWidget* LeaderboardScreen::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("leaderboardHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 12, 0, 4);
    row->setSpacing(8);
    QPushButton* back = leaderboardRoundButton(QStringLiteral("arrow-back"), "leaderboardBack", header);
    connect(back, &QPushButton::clicked, this, [this] {
        const std::shared_ptr<AppNavigator> nav = m_ref.read(appNavigatorProvider);
        // If the screen was opened with nothing beneath it, there is no page to pop and the button
        // leads to the root route instead.
        if (nav->canPop())
            nav->pop();
        else
            nav->go(QStringLiteral("/"));
    });
    row->addWidget(back);
    QLabel* title =
        StyledText::label(QStringLiteral("Classifica"), 20, 800, AppColors::text, header);
    title->setObjectName(QStringLiteral("leaderboardTitle"));
    // The title takes the spare width and so pushes the gems and the two buttons to the right
    // edge.
    row->addWidget(title, 1);
    m_gems = StyledText::label(QString(), 13, 700, SocialPalette::gemYellow, header);
    m_gems->setObjectName(QStringLiteral("leaderboardGems"));
    // setStyleSheet replaces whatever sheet the label had, which is why the text colour is given
    // again beside the background.
    m_gems->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 14px; padding: 5px 10px;")
                              .arg(SocialPalette::gemYellow.name(),
                                   AppColors::withOpacity(SocialPalette::gemYellow, 0.12).name(QColor::HexArgb)));
    row->addWidget(m_gems);
    QPushButton* messages = leaderboardRoundButton(QStringLiteral("send"), "leaderboardMessages", header);
    QPushButton* bell = leaderboardRoundButton(QStringLiteral("notification"), "leaderboardNotifications", header);
    connect(messages, &QPushButton::clicked, this, [this] {
        const auto sheets = m_ref.read(intentSheetsProvider);
        // The sheet openers are optional; when this one is not set, the tap does nothing. The bell
        // below follows the same rule.
        if (sheets->conversations)
            sheets->conversations(this);
    });
    connect(bell, &QPushButton::clicked, this, [this] {
        const auto sheets = m_ref.read(intentSheetsProvider);
        if (sheets->notifications)
            sheets->notifications(this);
    });
    row->addWidget(messages);
    row->addWidget(bell);
    return header;
}

// The advancement line depends on the number of ranking rows, read here from the model, so the
// rows must be set before this is called. The returned widget is new each time and belongs to the
// parent.
QWidget* LeaderboardScreen::buildTiers(const QJsonObject& league, QWidget* parent)
{
    const LeagueView view = LeagueView::of(league, m_ranking->rankingModel()->rowCount());
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    // Without tiers the badge row is left out, while the title and the advancement line still
    // appear.
    if (!view.tiers.isEmpty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        row->addStretch(1);
        for (const LeagueTierView& tier : view.tiers) {
            auto* column = new QWidget(box);
            column->setObjectName(QStringLiteral("leaderboardTierColumn%1").arg(tier.position));
            auto* c = new QVBoxLayout(column);
            c->setContentsMargins(6, 0, 6, 0);
            c->setSpacing(0);
            // The stretch on top pushes the column's content down, so the 40 px badges stand level
            // with the foot of the larger current column rather than hanging from its top.
            c->addStretch(1);
            c->addWidget(new LeaderboardTierBadge(tier.current ? 56 : 40, tier.current ? 24 : 16, tier.position,
                                                  tier.colour, tier.current, column),
                         0, Qt::AlignHCenter);
            if (tier.current) {
                c->addSpacing(6);
                auto* dot = new QLabel(column);
                dot->setFixedSize(6, 6);
                dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(tier.colour.name()));
                c->addWidget(dot, 0, Qt::AlignHCenter);
            }
            c->addSpacing(4);
            QLabel* name = StyledText::label(
                tier.name, 9, tier.current ? 700 : 500,
                tier.current ? AppColors::text : AppColors::textSecondary, column);
            c->addWidget(name, 0, Qt::AlignHCenter);
            // The effect is set on the whole column, so badge and name fade together. The current
            // tier, at 1.0, gets none, which spares its animated badge a detour through an
            // offscreen pixmap at each repaint. The column takes ownership of the effect.
            if (tier.opacity < 1.0) {
                auto* effect = new QGraphicsOpacityEffect(column);
                effect->setOpacity(tier.opacity);
                column->setGraphicsEffect(effect);
            }
            row->addWidget(column);
        }
        row->addStretch(1);
        col->addLayout(row);
    }
    QLabel* title = StyledText::label(view.title, 20, 800, AppColors::text, box);
    title->setObjectName(QStringLiteral("leaderboardLeagueTitle"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    QLabel* advance = StyledText::label(view.advanceText, 12, 500, AppColors::textSecondary, box);
    advance->setObjectName(QStringLiteral("leaderboardAdvance"));
    advance->setAlignment(Qt::AlignCenter);
    col->addWidget(advance);
    return box;
}

// An absent challenge arrives as an empty object and still gives a full card from the defaults:
// the standard title, 0/5 and a reward of 200.
QWidget* LeaderboardScreen::buildChallenge(const QJsonObject& challenge, QWidget* parent)
{
    const WeeklyChallengeView v = WeeklyChallengeView::of(challenge);
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("leaderboardChallenge"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("QWidget#leaderboardChallenge { background: %1; border: 1px solid %2;"
                                       " border-radius: 18px; }")
                            .arg(AppColors::white(0.04).name(QColor::HexArgb), AppColors::white(0.06).name(QColor::HexArgb)));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 14, 16, 14);
    col->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->addWidget(new IconsaxIcon(QStringLiteral("flag"), 16, SocialPalette::challengePurple, card));
    head->addWidget(StyledText::label(QStringLiteral("SFIDA SETTIMANALE"), 11, 800,
                                      SocialPalette::challengePurple, card),
                    1);
    QLabel* reward = StyledText::label(QString::number(v.reward) + QStringLiteral(" 🔶"), 13, 700,
                                       SocialPalette::gemYellow, card);
    reward->setObjectName(QStringLiteral("leaderboardChallengeReward"));
    head->addWidget(reward);
    col->addLayout(head);
    col->addWidget(StyledText::label(v.title, 16, 700, AppColors::text, card));
    auto* line = new QHBoxLayout;
    auto* bar = new QWidget(card);
    bar->setObjectName(QStringLiteral("leaderboardChallengeBar"));
    bar->setFixedHeight(8);
    // The bar is a bare widget coloured by its style sheet; the property keeps the number readable
    // from outside.
    bar->setProperty("fraction", v.fraction);
    const qreal stop = std::clamp(v.fraction, 0.0, 1.0);
    // One gradient draws both the filled part and the track. At 0.6 it runs from purple to pink
    // between 0 and 0.6, then changes to faint white at 0.6001; the tiny gap makes a sharp edge
    // instead of a blend. Zero progress has no filled part, so it takes a plain track colour.
    bar->setStyleSheet(stop <= 0 ? QStringLiteral("background: %1; border-radius: 4px;").arg(AppColors::white(0.08).name(QColor::HexArgb))
                                 : QStringLiteral("background: qlineargradient(x1:0, x2:1, stop:0 %1, stop:%2 %3, stop:%4 %5,"
                                                  " stop:1 %5); border-radius: 4px;")
                                       .arg(SocialPalette::challengePurple.name())
                                       .arg(stop)
                                       .arg(SocialPalette::challengePink.name())
                                       .arg(std::min(1.0, stop + 0.0001))
                                       .arg(AppColors::white(stop >= 1 ? 0.0 : 0.08).name(QColor::HexArgb)));
    line->addWidget(bar, 1);
    // Shows the unclamped progress, so 7 of 5 reads "7/5" although the fraction stops at 1.
    QLabel* count = StyledText::label(QStringLiteral("%1/%2").arg(v.progress).arg(v.target), 12,
                                      700, AppColors::text, card);
    count->setObjectName(QStringLiteral("leaderboardChallengeCount"));
    line->addWidget(count);
    col->addLayout(line);
    return card;
}

QWidget* LeaderboardScreen::buildQuestsSection(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("leaderboardQuests"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 8, 0, 0);
    // The lambda uses m_quests and m_chevron, which are assigned further down. That works because
    // it runs on a click, after this method has returned.
    auto* head = new LeaderboardClickRow([this] { setQuestsUnfolded(!m_questsUnfolded); }, box);
    head->setObjectName(QStringLiteral("leaderboardQuestsHeading"));
    auto* row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new IconsaxIcon(QStringLiteral("document"), 18, SocialPalette::flame, head));
    row->addWidget(
        StyledText::label(QStringLiteral("SFIDE GIORNALIERE"), 12, 800, AppColors::text, head));
    // "0/0" matches what leaderboardQuestBadgeText gives while loading; the constructor's watch
    // replaces it later.
    m_questBadge = StyledText::label(QStringLiteral("0/0"), 11, 700, SocialPalette::flame, head);
    m_questBadge->setObjectName(QStringLiteral("leaderboardQuestBadge"));
    m_questBadge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                                    .arg(SocialPalette::flame.name(),
                                         AppColors::withOpacity(SocialPalette::orange, 0.2).name(QColor::HexArgb)));
    row->addWidget(m_questBadge);
    row->addStretch(1);
    // The same sign setQuestsUnfolded uses for an open list; the two must agree.
    m_chevron = StyledText::label(QStringLiteral("▴"), 14, 700, AppColors::textSecondary, head);
    row->addWidget(m_chevron);
    col->addWidget(head);
    m_quests = new LeaderboardQuestList(m_ref, box);
    col->addWidget(m_quests);
    return box;
}

void LeaderboardScreen::setQuestsUnfolded(bool unfolded)
{
    m_questsUnfolded = unfolded;
    // Folding hides the list without destroying it, so its rows and their state are still there
    // when it opens again.
    m_quests->setVisible(unfolded);
    m_chevron->setText(unfolded ? QStringLiteral("▴") : QStringLiteral("▾"));
}

// Runs for each new value, so what an earlier call built has to be replaced, not added to. The
// ranking comes first: fitRows sizes the list by its rows, and buildTiers counts them for the
// advancement line.
void LeaderboardScreen::showData(const QJsonObject& data)
{
    m_ranking->rankingModel()->setRows(data.value(QLatin1String("users")).toArray());
    m_ranking->fitRows();
    auto* fresh = buildTiers(data.value(QLatin1String("league")).toObject(), m_body->parentWidget());
    // Swapping in place keeps the tiers between header and countdown; adding the new block would
    // put it at the bottom of the column.
    m_column->replaceWidget(m_body, fresh);
    // replaceWidget takes the old block out of the layout but does not delete it. Deletion waits
    // for the event loop, and m_body must then point to the new block, or the next call would look
    // for a widget no longer in the column.
    m_body->deleteLater();
    m_body = fresh;
    QWidget* slot = m_content->findChild<QWidget*>(QStringLiteral("leaderboardChallengeSlot"));
    // The slot is emptied first, otherwise a second card would appear under the old one after a
    // refresh.
    social::clearLayout(slot->layout());
    slot->layout()->addWidget(buildChallenge(data.value(QLatin1String("weekly_challenge")).toObject(), slot));
    updateGems();
}
