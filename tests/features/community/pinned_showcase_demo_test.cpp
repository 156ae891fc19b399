/*
 * Loads a demo account's pinned posts through the provider, builds the showcase from the answer
 * and checks its chip counts, card order, labels and the promotion's urgent look. The posts and
 * the gym come from the same answer, and the window is laid out as a full page so that a picture
 * can be taken at the end.
 */
#include "features/community/community_provider.h"
#include "features/community/pinned_pager.h"
#include "features/community/pinned_showcase.h"
#include "core/theme/profile_palette.h"
#include "core/theme/theme.h"
#include "kit/app_overlay.h"
#include "support/demo_session.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/window_shots.h"

#include <QJsonArray>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace pinnedshowcase;

// giulia.cliente's pinned showcase from the demo: the gym, its four pinned kinds, the promotion
// red with under a day left.
TEST(PinnedShowcaseDemo, TheGymsFourKindsOfPinnedPost)
{
    testutil::TestApp app;
    ASSERT_TRUE(testutil::serveDemoAs(app, "giulia.cliente"));

    std::optional<QJsonObject> answer;
    QObject watcher;
    app.container().watch<QJsonObject>(pinnedShowcaseProvider(std::nullopt), &watcher,
                                       [&answer](const AsyncValue<QJsonObject>& v) {
                                           // Loading and error states are passed over, so a failed
                                           // request ends in the wait below and not in an empty
                                           // showcase.
                                           if (v.hasValue())
                                               answer = *v.value;
                                       });
    ASSERT_TRUE(testutil::waitUntil([&] { return answer.has_value(); }));
    QList<QJsonObject> posts;
    for (const QJsonValue& v : answer->value("posts").toArray())
        posts << v.toObject();
    QWidget window;
    window.resize(720, 560);
    window.setObjectName("showcasePage");
    // The selector keeps the background on the page itself; a bare rule would pass down to the
    // child widgets.
    window.setStyleSheet(QStringLiteral("#showcasePage { background: %1; }").arg(AppColors::background.name()));
    new OverlayHost(&window);
    auto* column = new QVBoxLayout(&window);
    PinnedShowcaseActions actions;
    actions.onPostTap = [](const QJsonObject&) {};
    // The action does nothing, but without one the showcase has no booking button.
    actions.onBook = [] {};
    auto* showcase = new PinnedShowcase(app.container(), posts, answer->value("gym").toObject(), actions, &window);
    column->addWidget(showcase);
    column->addStretch(1);
    window.show();
    PromoPager* pager = showcase->pager();
    ASSERT_TRUE(pager);
    QStringList chips;
    for (Category c : categories())
        chips << QStringLiteral("%1=%2").arg(categoryLabel(c)).arg(pager->chip(c)->count());
    EXPECT_EQ(chips, (QStringList{"Tutti=4", "Promo=1", "Eventi=1", "News=1", "Sfide=1"}));
    QStringList labels;
    for (PinnedCard* card : pager->cards())
        labels << card->style().label;
    EXPECT_EQ(labels, (QStringList{"EVENTO", "PROMO", "QUEST", "AVVISO"}));
    const PostStyle promo = pager->cards().at(1)->style();
    EXPECT_EQ(promo.colour, AppColors::error);
    // Only the hours are compared; the minutes after them are left open.
    EXPECT_TRUE(promo.meta.value_or("").startsWith(QStringLiteral("Scade fra 19h"))) << promo.meta.value_or("").toStdString();
    pager->jumpToPage(1);
    // Pages count from zero, so this is the promotion. It must be painted and the dots at rest
    // before the picture is taken.
    ASSERT_TRUE(testutil::waitUntil([&] { return pager->cards().at(1)->paintCount() > 0 && !pager->dots()->isAnimating(); }));
    testutil::shotWhenAsked(window, "SHOWCASE_SHOTS", "showcase.png");
}
