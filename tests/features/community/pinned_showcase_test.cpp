#include "features/community/pinned_showcase.h"

#include "core/platform/clock.h"
#include "core/state/cache_providers.h"
#include "core/theme/profile_palette.h"
#include "core/theme/theme.h"
#include "features/community/mention_autocomplete_field.h"
#include "support/manual_timers.h"
#include "support/test_app.h"
#include "support/wait.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace pinnedshowcase;

namespace {

const QDateTime kShowcaseNow(QDate(2026, 4, 1), QTime(10, 0), Qt::UTC);

struct ShowcaseRig {
    testutil::TestApp app;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kShowcaseNow);
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>(clock);
    QWidget window;
    QStringList calls;

    ShowcaseRig()
    {
        app.container().overrideWith<Clock>(clockProvider, clock);
        app.container().overrideWith<TimerSource>(communityTimersProvider, timers);
        window.resize(720, 800);
        window.show();
    }
    PinnedShowcase* make(QList<QJsonObject> posts, std::optional<QJsonObject> gym = {}, bool allActions = false)
    {
        PinnedShowcaseActions a;
        a.onPostTap = [this](const QJsonObject& p) { calls << "post:" + p.value("id").toString(); };
        if (allActions) {
            a.onGymTap = [this] { calls << "gym"; };
            a.onBook = [this] { calls << "book"; };
            a.onTrainerTap = [this](const QString& id) { calls << "trainer:" + id; };
        }
        auto* s = new PinnedShowcase(app.container(), std::move(posts), std::move(gym), a, &window);
        s->setGeometry(0, 0, 720, 600);
        s->show();
        return s;
    }
};

QJsonArray trainers(int n)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)}, {"username", QStringLiteral("coach%1").arg(i)}});
    return out;
}

QString textOf(QWidget* root, const char* name)
{
    auto* l = root->findChild<QLabel*>(QLatin1String(name));
    return l ? l->text() : QStringLiteral("<none>");
}

} // namespace

TEST(PinnedShowcaseTest, TrainerStackShowsFourAndCountsTheRest)
{
    struct Case {
        int listed;
        std::optional<int> count;
        int avatars;
        const char* line;
    };
    for (const Case& c : {Case{6, std::nullopt, 4, "4 trainer · +2"}, Case{3, 10, 3, "3 trainer · +7"},
                          Case{3, 2, 3, "3 trainer"}}) {
        SCOPED_TRACE(c.line);
        ShowcaseRig rig;
        QJsonObject gym{{"name", "Corvanta Fit"}, {"trainers", trainers(c.listed)}};
        if (c.count)
            gym.insert("trainer_count", *c.count);
        PinnedShowcase* s = rig.make({}, gym, true);
        EXPECT_EQ(int(s->findChildren<QWidget*>("showcaseTrainerAvatar").size()), c.avatars);
        EXPECT_EQ(textOf(s, "showcaseTrainerLine"), QString::fromUtf8(c.line));
        QTest::mouseClick(s->findChildren<QWidget*>("showcaseTrainerAvatar").at(1), Qt::LeftButton);
        s->findChild<QPushButton*>("showcaseBook")->click();
        EXPECT_EQ(rig.calls, (QStringList{"trainer:t1", "book"}));
    }
}

TEST(PinnedShowcaseTest, FiguresAndAnEmptyShowcase)
{
    EXPECT_EQ(figuresLine({{"member_count", 1}}), QStringLiteral("1 membro"));
    EXPECT_EQ(figuresLine({{"member_count", 2}, {"checkins_today", 5}, {"city", "Milano"}}),
              QStringLiteral("2 membri · 🔥 5 check-in oggi · Milano"));
    EXPECT_EQ(figuresLine({{"member_count", 0}}), QString());
    ShowcaseRig rig;
    PinnedShowcase* empty = rig.make({});
    EXPECT_EQ(empty->height(), 0);
    // Without actions: no booking button, and the gym has no second row without trainers.
    PinnedShowcase* bare = rig.make({}, QJsonObject{{"name", "Solo"}});
    EXPECT_FALSE(bare->findChild<QPushButton*>("showcaseBook"));
    EXPECT_FALSE(bare->findChild<QWidget*>("showcaseTrainerStack"));
}

TEST(PinnedShowcaseTest, CountdownColourAndZonelessExpiry)
{
    EXPECT_EQ(formatRemaining(2 * 86400 + 5 * 3600 + 1800), QStringLiteral("2g 5h"));
    EXPECT_EQ(formatRemaining(86400), QStringLiteral("1g"));
    EXPECT_EQ(formatRemaining(23 * 3600 + 59 * 60), QStringLiteral("23h 59min"));
    EXPECT_EQ(formatRemaining(45 * 60), QStringLiteral("45min"));
    EXPECT_EQ(formatRemaining(20), QStringLiteral("<1min"));
    EXPECT_EQ(formatRemaining(0), QStringLiteral("<1min"));
    EXPECT_EQ(formatRemaining(-1), QStringLiteral("scaduta"));

    auto promo = [](const QString& expires) { return QJsonObject{{"post_type", "promo"}, {"expires_at", expires}}; };
    const PostStyle day = styleFor(promo("2026-04-02T10:00:00Z"), kShowcaseNow);
    EXPECT_EQ(day.meta.value_or(""), QStringLiteral("Scade fra 1g"));
    EXPECT_EQ(day.colour, ShowcaseColors::promoAmber);
    const PostStyle hours = styleFor(promo("2026-04-02T09:00:00Z"), kShowcaseNow);
    EXPECT_EQ(hours.meta.value_or(""), QStringLiteral("Scade fra 23h 0min"));
    EXPECT_EQ(hours.colour, AppColors::error);
    // No zone: UTC, even where the machine's zone is another.
    const PostStyle zoneless = styleFor(promo("2026-04-01T18:00:00"), kShowcaseNow);
    EXPECT_EQ(zoneless.meta.value_or(""), QStringLiteral("Scade fra 8h 0min"));
    const PostStyle bad = styleFor(promo("domani"), kShowcaseNow);
    EXPECT_FALSE(bad.meta);
    EXPECT_EQ(bad.colour, ShowcaseColors::promoAmber);
    EXPECT_EQ(styleFor({{"post_type", "event"}, {"event_time", "18:00"}}, kShowcaseNow).meta, std::nullopt);
    EXPECT_EQ(styleFor({{"post_type", "event"}, {"event_date", "2026-04-05"}}, kShowcaseNow).meta.value_or(""),
              QStringLiteral("2026-04-05"));
    EXPECT_EQ(styleFor({{"post_type", "image"}}, kShowcaseNow).label, QStringLiteral("FOTO"));
    EXPECT_EQ(styleFor({}, kShowcaseNow).label, QStringLiteral("AVVISO"));
}

TEST(PinnedShowcaseTest, CategoriesCountAndAnEmptyOneIsDimmedButSelectable)
{
    ShowcaseRig rig;
    const QList<QJsonObject> posts{{{"id", "p1"}, {"post_type", "promo"}, {"content", "Sconto\nSolo oggi\n\nper tutti"}},
                                   {{"id", "q1"}, {"post_type", "quest"}, {"quest_xp_reward", 50}},
                                   {{"id", "n1"}, {"post_type", "image"}},
                                   {{"id", "n2"}}};
    PinnedShowcase* s = rig.make(posts);
    QStringList chips;
    for (const char* name : {"Tutti", "Promo", "Eventi", "News", "Sfide"}) {
        auto* chip = s->findChild<QPushButton*>(QStringLiteral("showcaseChip_") + name);
        chips << QStringLiteral("%1=%2").arg(name).arg(chip->property("count").toInt());
    }
    EXPECT_EQ(chips, (QStringList{"Tutti=4", "Promo=1", "Eventi=0", "News=2", "Sfide=1"}));
    QWidget* first = s->findChild<QStackedWidget*>("showcasePages")->currentWidget();
    EXPECT_EQ(textOf(first, "pinnedTitle"), QStringLiteral("Sconto"));
    EXPECT_EQ(restOf(posts.first(), " ").value_or(""), QStringLiteral("Solo oggi per tutti"));
    auto* events = s->findChild<QPushButton*>("showcaseChip_Eventi");
    EXPECT_TRUE(events->property("dimmed").toBool());
    events->click();
    EXPECT_EQ(s->selectedCategory(), Category::event);
    EXPECT_TRUE(s->findChild<QLabel*>("showcaseEmpty")->isVisible());
    EXPECT_EQ(textOf(s, "showcaseEmpty"), QStringLiteral("Nessun contenuto in “Eventi”"));
    s->findChild<QPushButton*>("showcaseChip_News")->click();
    ASSERT_EQ(s->shownPosts().size(), 2);
    s->showPage(1);
    QCoreApplication::processEvents();
    QWidget* card = s->findChild<QStackedWidget*>("showcasePages")->currentWidget();
    QTest::mouseClick(card, Qt::LeftButton);
    EXPECT_EQ(rig.calls, QStringList{"post:n2"});
    // Selecting another category goes back to its first page.
    s->findChild<QPushButton*>("showcaseChip_Tutti")->click();
    EXPECT_EQ(s->currentPage(), 0);
}

TEST(PinnedShowcaseTest, TheCountdownMovesEveryMinuteOnlyWhileShown)
{
    ShowcaseRig rig;
    PinnedShowcase* s = rig.make({{{"id", "p1"}, {"post_type", "promo"}, {"expires_at", "2026-04-01T12:00:00Z"}}});
    EXPECT_EQ(textOf(s, "pinnedMeta"), QStringLiteral("Scade fra 2h 0min"));
    EXPECT_TRUE(s->isTicking());
    rig.timers->advance(60000);
    EXPECT_EQ(textOf(s, "pinnedMeta"), QStringLiteral("Scade fra 1h 59min"));
    s->hide();
    EXPECT_FALSE(s->isTicking());
    rig.timers->advance(120000);
    EXPECT_EQ(textOf(s, "pinnedMeta"), QStringLiteral("Scade fra 1h 59min"));
    // A showcase of plain posts never ticks.
    PinnedShowcase* plain = rig.make({{{"id", "n1"}}});
    EXPECT_FALSE(plain->isTicking());
}
