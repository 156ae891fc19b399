#include "core/theme/theme.h"
#include "features/workouts/list/workout_preview_page.h"
#include "kit/app_overlay.h"
#include "kit/icons/iconsax_icon.h"
#include "kit/primary_button.h"
#include "support/app_window.h"
#include "support/page_walk.h"
#include "support/screen_texts.h"
#include "support/wait.h"
#include "workspaces/client/leaderboard_parts.h"
#include "workspaces/client/leaderboard_screen.h"
#include "workspaces/client/member_profile_sheet.h"
#include "workspaces/client/profile/account_edit_page.h"
#include "workspaces/client/profile/client_privacy_sheet.h"
#include "workspaces/client/profile/consent_management_sheet.h"
#include "workspaces/client/profile/profile_screen.h"
#include "workspaces/client/profile/settings_page.h"
#include "workspaces/client/profile/settings_rows.h"
#include "workspaces/owner/automation/owner_automation_zone.h"
#include "workspaces/owner/onboarding/onboarding_spotlight.h"
#include "workspaces/owner/onboarding/owner_coach_overlay.h"
#include "workspaces/owner/onboarding/owner_onboarding.h"
#include "workspaces/owner/products/owner_plans.h"
#include "workspaces/owner/profile/owner_profile_screen.h"
#include "workspaces/trainer/settings/trainer_settings_screen.h"
#include "workspaces/trainer/workouts/trainer_workouts_screen.h"

#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using testutil::AppWindow;
using testutil::waitUntil;

namespace {

const QColor kIconsPrimary = QColor::fromRgba(0xFFFF5900);
const QColor kIconsGreen = QColor::fromRgba(0xFF22C55E);
const QColor kIconsBlue = QColor::fromRgba(0xFF60A5FA);

// The symbols that once stood in for icons on these pages.
const QStringList& iconsFormerGlyphs()
{
    static const QStringList glyphs = {
        QStringLiteral("✔"),    QStringLiteral("✓"),    QStringLiteral("◯"),
        QStringLiteral("➶"),    QStringLiteral("▶"),    QStringLiteral("✦"),
        QStringLiteral("▭"),    QStringLiteral("⚑"),    QStringLiteral("⚡"),
        QStringLiteral("≡"),    QStringLiteral("✉"),    QStringLiteral("▦"),
        QStringLiteral("⇧"),    QStringLiteral("⌂"),    QStringLiteral("✎"),
        QStringLiteral("🏪"),    QStringLiteral("⬇"),    QStringLiteral("⬆"),
        QStringLiteral("🛡"), QStringLiteral("📄"),    QStringLiteral("🍪"),
        QStringLiteral("👤"),    QStringLiteral("🧾"), QStringLiteral("🪪"),
        QStringLiteral("🏆"),    QStringLiteral("📈"),    QStringLiteral("📅"),
        QStringLiteral("🩺"), QStringLiteral("🧍"), QStringLiteral("🍽"),
        QStringLiteral("🔒"),    QStringLiteral("🚪"),    QStringLiteral("💬"),
        QStringLiteral("↪"),    QStringLiteral("🗑"), QStringLiteral("🌐"),
    };
    return glyphs;
}

// The shown texts of root that hold one of those symbols.
QStringList iconsGlyphTexts(QWidget* root)
{
    QStringList out;
    for (const QString& text : testutil::shownTexts(root))
        for (const QString& g : iconsFormerGlyphs())
            if (text.contains(g))
                out << text;
    return out;
}

bool iconsNear(QColor a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Pixels of image near colour (opaque enough to be ink).
int iconsInk(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.alpha() > 200 && iconsNear(c, colour);
        }
    return n;
}

// What the icon draws, on nothing.
QImage iconsDrawn(const IconsaxIcon* icon)
{
    return IconsaxIcon::pixmap(icon->name(), icon->iconSize(), icon->color()).toImage();
}

OwnerOnboardingChecklist* iconsChecklist(const AppWindow& w)
{
    return w.shown<OwnerOnboardingChecklist>();
}

} // namespace

// The owner's checklist: the rocket in the header, a green filled check on each done step, the
// step's own icon in white at 33 % on the others, an outlined check for a name outside the
// table, and no text symbol left in their place.
TEST(WindowIcons, TheOwnersChecklistDrawsTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("laura.titolare"));
    ASSERT_TRUE(waitUntil([&] { return iconsChecklist(w) != nullptr; }));
    OwnerOnboardingChecklist* card = iconsChecklist(w);
    ASSERT_TRUE(w.settle());

    struct Row {
        const char* key;
        const char* icon;
        bool done;
    };
    // The demo's steps: three done; "dashboard_customize" is not a name of the table.
    const Row rows[] = {
        {"gym_identity", "check-circle", true},   {"plans", "check-circle", true},
        {"staff", "check-circle", true},          {"fiscal", "receipt", false},
        {"payment_mode", "credit-card", false},   {"crm_tour", "check-circle-outline", false},
        {"import_clients", "upload-file", false}, {"welcome_msg", "message", false},
        {"automations", "bolt", false},           {"community_banner", "campaign", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        QWidget* row = nullptr;
        for (QWidget* x : card->findChildren<QWidget*>(QStringLiteral("ownerChecklistRow")))
            if (x->property("stepKey").toString() == QLatin1String(r.key))
                row = x;
        ASSERT_NE(row, nullptr);
        const QList<IconsaxIcon*> icons = row->findChildren<IconsaxIcon*>();
        ASSERT_EQ(icons.size(), 1);
        IconsaxIcon* icon = icons.first();
        EXPECT_EQ(icon->name(), QLatin1String(r.icon));
        EXPECT_TRUE(icon->isKnown());
        EXPECT_TRUE(icon->isVisible());
        EXPECT_EQ(icon->size(), QSize(20, 20));
        EXPECT_EQ(icon->color().rgba(),
                  r.done ? kIconsGreen.rgba() : QColor::fromRgba(0x55FFFFFF).rgba())
            << std::hex << icon->color().rgba();
    }

    // The done check: a green disc with the check cut out of it.
    IconsaxIcon* done = nullptr;
    for (QWidget* x : card->findChildren<QWidget*>(QStringLiteral("ownerChecklistRow")))
        if (x->property("stepDone").toBool())
            done = x->findChild<IconsaxIcon*>();
    ASSERT_NE(done, nullptr);
    const QImage disc = iconsDrawn(done);
    EXPECT_GT(iconsInk(disc, kIconsGreen), 150);
    EXPECT_LT(disc.pixelColor(disc.width() / 2, disc.height() / 2 + 1).alpha(), 128);
    // Painted on the card in the window, in its colour.
    const QImage shown = done->grab().toImage();
    EXPECT_GT(iconsInk(shown, kIconsGreen), 150);

    // The header's rocket, 22 in the primary colour; "Continua tour" with its play icon.
    IconsaxIcon* rocket = nullptr;
    for (IconsaxIcon* i : card->header()->findChildren<IconsaxIcon*>())
        if (i->name() == QLatin1String("rocket"))
            rocket = i;
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->size(), QSize(22, 22));
    EXPECT_EQ(rocket->color().rgba(), kIconsPrimary.rgba());
    EXPECT_GT(iconsInk(iconsDrawn(rocket), kIconsPrimary), 24);
    QPushButton* chip = card->continueTourChip();
    EXPECT_EQ(chip->text(), "Continua tour");
    ASSERT_FALSE(chip->icon().isNull());
    EXPECT_GT(iconsInk(chip->icon().pixmap(chip->iconSize()).toImage(), kIconsPrimary), 10);

    EXPECT_EQ(iconsGlyphTexts(card), QStringList());
}

// A coach started from a row shows its zone's icon at 18 in the primary colour.
TEST(WindowIcons, TheCoachCardShowsItsZonesIcon)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("laura.titolare"));
    ASSERT_TRUE(waitUntil([&] { return iconsChecklist(w) != nullptr; }));
    ASSERT_TRUE(w.settle());
    for (AppSheet* s : w.sheets())
        s->close();
    ASSERT_TRUE(waitUntil([&] { return w.sheets().isEmpty(); }));
    QPushButton* configure = iconsChecklist(w)->configureChip(QStringLiteral("automations"));
    ASSERT_NE(configure, nullptr);
    configure->click();
    ASSERT_TRUE(waitUntil([&] { return w.shown<OwnerCoachOverlay>() != nullptr; }));
    OwnerCoachOverlay* coach = w.shown<OwnerCoachOverlay>();
    ASSERT_NE(coach->icon(), nullptr);
    EXPECT_EQ(coach->icon()->name(), "bolt");
    EXPECT_TRUE(coach->icon()->isKnown());
    EXPECT_EQ(coach->icon()->size(), QSize(18, 18));
    EXPECT_EQ(coach->icon()->color().rgba(), kIconsPrimary.rgba());
    EXPECT_EQ(iconsGlyphTexts(coach->card()), QStringList());
}

// The tour: the welcome sheet's rocket, then the spotlight's step icon in the primary colour.
TEST(WindowIcons, TheTourShowsTheStepsIcon)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("laura.titolare"));
    ASSERT_TRUE(waitUntil([&] { return iconsChecklist(w) != nullptr; }));
    ASSERT_TRUE(w.settle());
    if (!w.sheets().isEmpty()) {
        // The welcome offer of a tour never welcomed: its rocket, then "Inizia tour".
        QWidget* sheet = w.find<QWidget>("onboardingWelcomeSheet");
        ASSERT_NE(sheet, nullptr);
        bool rocket = false;
        for (IconsaxIcon* i : sheet->findChildren<IconsaxIcon*>())
            rocket = rocket || (i->name() == QLatin1String("rocket") && i->isKnown() &&
                                i->color().rgba() == kIconsPrimary.rgba());
        EXPECT_TRUE(rocket);
        EXPECT_EQ(iconsGlyphTexts(sheet), QStringList());
        auto* begin = w.find<QPushButton>("onboardingWelcomeStart");
        ASSERT_NE(begin, nullptr);
        begin->click();
    } else {
        iconsChecklist(w)->continueTourChip()->click();
    }
    OnboardingSpotlight* spotlight = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (OnboardingSpotlight* s : w.window().findChildren<OnboardingSpotlight*>())
            if (s->isShowing())
                spotlight = s;
        return spotlight != nullptr;
    }));
    // The demo's first step not done is the fiscal one.
    EXPECT_EQ(spotlight->titleText(), "Anagrafica fiscale");
    ASSERT_NE(spotlight->stepIcon(), nullptr);
    EXPECT_EQ(spotlight->stepIcon()->name(), "receipt");
    EXPECT_TRUE(spotlight->stepIcon()->isKnown());
    EXPECT_TRUE(spotlight->stepIcon()->isVisible());
    EXPECT_EQ(spotlight->stepIcon()->color().rgba(), kIconsPrimary.rgba());
    EXPECT_EQ(iconsGlyphTexts(spotlight->card()), QStringList());
}

// The owner's profile: the storefront on "Vedi profilo pubblico palestra", the data rows'
// download, shield, document and cookie in blue, and the export chooser's icons.
TEST(WindowIcons, TheOwnersProfileDrawsTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("laura.titolare"));
    ASSERT_TRUE(w.go(QStringLiteral("/owner/profile")));
    auto* page = w.shown<OwnerProfileScreen>();
    ASSERT_NE(page, nullptr);
    for (AppSheet* s : w.sheets())
        s->close();
    ASSERT_TRUE(waitUntil([&] { return w.sheets().isEmpty(); }));

    PrimaryActionButton* publicProfile = page->publicProfileButton();
    ASSERT_TRUE(publicProfile->isVisible());
    EXPECT_EQ(publicProfile->text(), "Vedi profilo pubblico palestra");
    ASSERT_FALSE(publicProfile->icon().isNull());
    EXPECT_GT(
        iconsInk(publicProfile->icon().pixmap(publicProfile->iconSize()).toImage(), kIconsPrimary),
        24);

    struct Row {
        const char* title;
        const char* icon;
    };
    for (const Row& r : {Row{"Esporta dati", "download"}, Row{"Privacy Policy", "shield"},
                         Row{"Termini di Servizio", "document"}, Row{"Cookie Policy", "cookie"}}) {
        SCOPED_TRACE(r.title);
        OwnerGdprAction* a = page->action(QString::fromUtf8(r.title));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->iconName(), QLatin1String(r.icon));
        EXPECT_TRUE(IconsaxIcon::hasGlyphs(a->iconName()));
        EXPECT_EQ(a->colour().rgba(), kIconsBlue.rgba());
        // The tile in the window holds the icon's blue ink.
        const QImage tile = a->grab(QRect(14, a->height() / 2 - 20, 40, 40)).toImage();
        EXPECT_GT(iconsInk(tile, kIconsBlue), 30);
    }
    EXPECT_EQ(iconsGlyphTexts(page), QStringList());

    // The export chooser: person and membership card in blue, the receipt in violet.
    QTest::mouseClick(page->action(QStringLiteral("Esporta dati")), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !w.sheets().isEmpty(); }));
    AppSheet* sheet = w.sheets().last();
    QStringList names;
    for (OwnerGdprAction* a : sheet->findChildren<OwnerGdprAction*>()) {
        names << a->iconName();
        EXPECT_TRUE(IconsaxIcon::hasGlyphs(a->iconName())) << a->iconName().toStdString();
    }
    EXPECT_EQ(names, QStringList({"profile", "receipt", "card-membership"}));
    EXPECT_EQ(iconsGlyphTexts(sheet), QStringList());
}

// The icon of a settings row (its badge's), or nullptr.
IconsaxIcon* iconsBadgeIcon(QWidget* row)
{
    QWidget* badge = row ? row->findChild<QWidget*>(QStringLiteral("tileBadge")) : nullptr;
    return badge ? badge->findChild<IconsaxIcon*>() : nullptr;
}

// The client's settings: each row's icon in its tint, half its badge; then the privacy sheet's
// contact modes (the chosen one with a check circle) and its data and legal rows.
TEST(WindowIcons, TheClientsSettingsAndPrivacySheetDrawTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.go(QStringLiteral("/settings")));
    ASSERT_TRUE(waitUntil([&] { return w.shown<SettingsPage>() != nullptr; }));
    auto* page = w.shown<SettingsPage>();
    ASSERT_TRUE(w.settle());

    struct Row {
        const char* title;
        const char* icon;
        QRgb tint;
    };
    const Row rows[] = {
        {"Le Mie Iscrizioni", "receipt", 0xFFFF5900},
        {"Classifica", "trophy", 0xFFEAB308},
        {"I Miei Progressi", "trending-up", 0xFF60A5FA},
        {"Calendario", "calendar", 0xFF8B5CF6},
        {"Il Mio Trainer", "profile", 0xFF22C55E},
        {"Certificato Medico", "medical-record", 0xFFEF4444},
        {"Dati Corporei", "person-standing", 0xFFF59E0B},
        {"Preferenze Cibi", "utensils", 0xFFEC4899},
        {"Gestione Consensi", "shield", 0xFF3B82F6},
        {"Modifica Account", "profile", 0xFF9E9E9E},
        {"Privacy", "lock", 0xFF9E9E9E},
        {"Esci dalla palestra", "exit-door", 0xFFEF4444},
        {"Invia feedback", "feedback", 0xFFA78BFA},
        {"Disconnetti", "logout", 0xFFEF4444},
        {"Elimina account", "delete", 0xFFEF4444},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.title);
        SettingsTile* tile = page->tile(QString::fromUtf8(r.title));
        ASSERT_NE(tile, nullptr);
        IconsaxIcon* icon = iconsBadgeIcon(tile);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->name(), QLatin1String(r.icon));
        EXPECT_TRUE(icon->isKnown());
        EXPECT_EQ(icon->color().rgba(), r.tint) << std::hex << icon->color().rgba();
        EXPECT_EQ(icon->size(), QSize(18, 18));
        if (tile->isVisible())
            EXPECT_GT(iconsInk(icon->grab().toImage(), QColor::fromRgba(r.tint)), 12);
    }
    EXPECT_EQ(iconsGlyphTexts(page), QStringList());

    page->tile(QStringLiteral("Privacy"))->click();
    ASSERT_TRUE(waitUntil([&] { return w.shown<ClientPrivacySheet>() != nullptr; }));
    auto* sheet = w.shown<ClientPrivacySheet>();
    ASSERT_TRUE(waitUntil([&] { return sheet->option(QStringLiteral("public")) != nullptr; }));
    for (const Row& r : {Row{"public", "globe", 0xFF22C55E}, Row{"private", "lock", 0xFFEAB308},
                         Row{"staff_only", "shield", 0xFFEF4444}}) {
        SCOPED_TRACE(r.title);
        auto* option = static_cast<PrivacyOption*>(sheet->option(QString::fromLatin1(r.title)));
        ASSERT_NE(option, nullptr);
        IconsaxIcon* icon = iconsBadgeIcon(option);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->name(), QLatin1String(r.icon));
        EXPECT_EQ(icon->color().rgba(), r.tint);
        EXPECT_EQ(icon->size(), QSize(22, 22));
        // The chosen mode ends with the check circle in the primary colour.
        auto* check = option->findChild<IconsaxIcon*>(QStringLiteral("privacyOptionCheck"));
        EXPECT_EQ(check != nullptr, option->isSelected());
        if (check) {
            EXPECT_EQ(check->name(), "check-circle");
            EXPECT_EQ(check->color().rgba(), kIconsPrimary.rgba());
        }
    }
    for (const Row& r :
         {Row{"Esporta i miei dati", "download", 0xFF60A5FA},
          Row{"Elimina account", "delete", 0xFFEF4444}, Row{"Privacy Policy", "shield", 0xFF60A5FA},
          Row{"Termini di Servizio", "document", 0xFF60A5FA},
          Row{"Cookie Policy", "cookie", 0xFF60A5FA}}) {
        SCOPED_TRACE(r.title);
        IconsaxIcon* icon = iconsBadgeIcon(sheet->action(QString::fromUtf8(r.title)));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->name(), QLatin1String(r.icon));
        EXPECT_TRUE(icon->isKnown());
        EXPECT_EQ(icon->color().rgba(), r.tint);
    }
    EXPECT_EQ(iconsGlyphTexts(sheet), QStringList());
}

// The owner's message log: its page pills with the lightning and line-chart icons, each row's
// icon by its kind (the send icon in blue for a message sent, the feed's kinds in theirs).
TEST(WindowIcons, TheOwnersMessageLogDrawsTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("laura.titolare"));
    ASSERT_TRUE(waitUntil([&] { return iconsChecklist(w) != nullptr; }));
    ASSERT_TRUE(w.settle());
    // The zone is made when first needed: the automation coach brings it.
    iconsChecklist(w)->configureChip(QStringLiteral("automations"))->click();
    ASSERT_TRUE(waitUntil([&] { return w.shown<OwnerMessageLogCard>() != nullptr; }));
    auto* card = w.shown<OwnerMessageLogCard>();
    ASSERT_TRUE(w.settle());

    EXPECT_EQ(card->pill(0)->text(), "Automazioni");
    EXPECT_EQ(card->pill(1)->text(), "Eventi");
    for (int i = 0; i < 2; ++i) {
        ASSERT_FALSE(card->pill(i)->icon().isNull()) << i;
        const QImage drawn = card->pill(i)->icon().pixmap(card->pill(i)->iconSize()).toImage();
        // The current page's in its colour, the other grey.
        EXPECT_GT(iconsInk(drawn, i == 0 ? kIconsBlue : QColor::fromRgba(0xFF9E9E9E)), 8) << i;
    }

    const QList<QListView*> lists = card->findChildren<QListView*>();
    ASSERT_EQ(lists.size(), 2);
    QMap<QString, QRgb> seen;
    for (QListView* list : lists) {
        QAbstractItemModel* model = list->model();
        ASSERT_GT(model->rowCount(), 0);
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            const QString icon = index.data(OwnerLogModel::IconRole).toString();
            EXPECT_TRUE(IconsaxIcon::hasGlyphs(icon)) << icon.toStdString();
            seen.insert(icon, index.data(OwnerLogModel::ColorRole).value<QColor>().rgba());
        }
    }
    // The demo's log: messages sent, and check-ins, workouts, plans and appointments.
    EXPECT_EQ(seen.value(QStringLiteral("send")), kIconsBlue.rgba());
    EXPECT_TRUE(seen.contains(QStringLiteral("login")));
    EXPECT_TRUE(seen.contains(QStringLiteral("dumbbell")));
    EXPECT_EQ(iconsGlyphTexts(card), QStringList());

    // The delete buttons of the templates, plans and offers: the set's bin in red, no text.
    for (const char* name : {"ownerTemplateDelete", "ownerPlanDelete", "offerDelete"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(waitUntil([&] {
            return !w.window().findChildren<QPushButton*>(QString::fromLatin1(name)).isEmpty();
        }));
        for (QPushButton* b : w.window().findChildren<QPushButton*>(QString::fromLatin1(name))) {
            EXPECT_EQ(b->text(), QString());
            ASSERT_FALSE(b->icon().isNull());
            EXPECT_GT(
                iconsInk(b->icon().pixmap(b->iconSize()).toImage(), QColor::fromRgba(0xFFF87171)),
                12);
        }
    }
    // The offers' heading in the wide layout: the gift icon in violet.
    bool gift = false;
    for (IconsaxIcon* i : w.window().findChildren<IconsaxIcon*>())
        gift = gift || (i->name() == QLatin1String("gift") && i->isVisible() &&
                        i->color().rgba() == QColor::fromRgba(0xFFA78BFA).rgba());
    EXPECT_TRUE(gift);
    // Each plan's subscribers follow the people icon.
    const QList<OwnerPlanCard*> plans = w.window().findChildren<OwnerPlanCard*>();
    ASSERT_FALSE(plans.isEmpty());
    for (OwnerPlanCard* plan : plans) {
        QStringList names;
        for (IconsaxIcon* i : plan->findChildren<IconsaxIcon*>())
            names << i->name();
        EXPECT_TRUE(names.contains(QStringLiteral("people"))) << names.join(u',').toStdString();
        EXPECT_EQ(iconsGlyphTexts(plan), QStringList());
    }
}

// The client's profile: the settings button draws the set's gear in grey, the gym chip a
// dumbbell in the primary colour before the gym's name, the avatar's fallback a person at 48.
TEST(WindowIcons, TheClientsProfileDrawsTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.go(QStringLiteral("/profile")));
    ASSERT_TRUE(waitUntil([&] { return w.shown<ProfileScreen>() != nullptr; }));
    auto* page = w.shown<ProfileScreen>();
    ASSERT_TRUE(w.settle());

    auto* settings = page->findChild<QPushButton*>(QStringLiteral("profileSettingsButton"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->text(), QString());
    ASSERT_FALSE(settings->icon().isNull());
    EXPECT_GT(iconsInk(settings->icon().pixmap(settings->iconSize()).toImage(),
                       QColor::fromRgba(0xFF9E9E9E)),
              24);

    QPushButton* chip = page->gymChip();
    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->text(), "Palestra Demo Corvanta");
    ASSERT_FALSE(chip->icon().isNull());
    EXPECT_GT(iconsInk(chip->icon().pixmap(chip->iconSize()).toImage(), kIconsPrimary), 12);

    bool person = false;
    for (IconsaxIcon* i : page->findChildren<IconsaxIcon*>())
        person = person || (i->name() == QLatin1String("profile") && i->iconSize() == 48 &&
                            i->color().rgba() == kIconsPrimary.rgba());
    EXPECT_TRUE(person);

    // Each post's footer: a heart outline, a speech bubble and the bookmark, grey.
    const QList<QLabel*> likes = page->findChildren<QLabel*>(QStringLiteral("postLikes"));
    ASSERT_FALSE(likes.isEmpty());
    for (QLabel* count : likes) {
        QStringList names;
        for (IconsaxIcon* i : count->parentWidget()->findChildren<IconsaxIcon*>()) {
            names << i->name();
            EXPECT_TRUE(i->isKnown());
            EXPECT_EQ(i->color().rgba(), QColor::fromRgba(0x8CFFFFFF).rgba());
        }
        EXPECT_EQ(names, QStringList({"favorite", "conversation-box", "bookmark"}));
    }
    EXPECT_EQ(iconsGlyphTexts(page), QStringList());
}

// The "Banner" pill of the owner's community holds the collection icon in the primary colour.
TEST(WindowIcons, TheCommunitysBannerPillDrawsTheCollectionIcon)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("laura.titolare"));
    ASSERT_TRUE(w.go(QStringLiteral("/owner/community")));
    ASSERT_TRUE(waitUntil([&] { return w.find<QPushButton>("bannerButton") != nullptr; }));
    auto* pill = w.find<QPushButton>("bannerButton");
    EXPECT_EQ(pill->text(), "Banner");
    ASSERT_FALSE(pill->icon().isNull());
    EXPECT_GT(iconsInk(pill->icon().pixmap(pill->iconSize()).toImage(), kIconsPrimary), 12);
}

// The front desk's member sheet: the certificate's verified-user icon in its status's colour and
// the check-in button's sign-in icon (or, done, its check circle) beside a label of text only.
TEST(WindowIcons, TheDesksMemberSheetDrawsTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("paolo.reception"));
    ASSERT_TRUE(w.go(QStringLiteral("/staff/members")));
    ASSERT_TRUE(
        testutil::tapRow("clientTable", 0, "managePlan", "member sheet").action(w.window()));
    ASSERT_TRUE(w.settle());
    QWidget* manage = testutil::shownNamed(w.window(), QStringLiteral("managePlan"));
    ASSERT_NE(manage, nullptr);
    AppSheet* sheet = w.sheets().last();
    ASSERT_NE(sheet, nullptr);

    auto* cert = sheet->findChild<IconsaxIcon*>(QStringLiteral("certificateIcon"));
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(cert->name(), "verified-user");
    EXPECT_TRUE(cert->isKnown());
    // The demo's first member: a certificate about to expire, in yellow.
    EXPECT_EQ(cert->color().rgba(), QColor::fromRgba(0xFFFACC15).rgba())
        << std::hex << cert->color().rgba();
    auto* checkIn = sheet->findChild<PrimaryButton*>(QStringLiteral("checkInButton"));
    ASSERT_NE(checkIn, nullptr);
    EXPECT_TRUE(checkIn->text() == QLatin1String("Check In") ||
                checkIn->text() == QString::fromUtf8("Già fatto"))
        << checkIn->text().toStdString();
    EXPECT_EQ(checkIn->iconName(), checkIn->text() == QLatin1String("Check In")
                                       ? QStringLiteral("login")
                                       : QStringLiteral("check-circle"));
    EXPECT_TRUE(IconsaxIcon::hasGlyphs(checkIn->iconName()));
    EXPECT_EQ(iconsGlyphTexts(sheet), QStringList());
}

// The trainer's workout actions: each entry's icon of the set (edit, person with plus, delete in
// red) before a label of text only.
TEST(WindowIcons, TheTrainersWorkoutActionsDrawTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("marco.trainer"));
    ASSERT_TRUE(w.go(QStringLiteral("/trainer/workouts")));
    ASSERT_TRUE(waitUntil([&] { return w.shown<TrainerWorkoutsScreen>() != nullptr; }));
    auto* page = w.shown<TrainerWorkoutsScreen>();
    ASSERT_TRUE(w.settle());
    AppSheet* sheet = page->showWorkoutActions(QJsonObject{{"id", 7}, {"title", "Forza A"}}, false);
    ASSERT_NE(sheet, nullptr);
    struct Entry {
        const char* name;
        const char* label;
        QRgb colour;
    };
    for (const Entry& e : {Entry{"action_edit", "Modifica", 0xFFFFFFFF},
                           Entry{"action_assign", "Assegna a un cliente", 0xFFFFFFFF},
                           Entry{"action_delete", "Elimina", 0}}) {
        SCOPED_TRACE(e.name);
        auto* row = sheet->findChild<QPushButton*>(QString::fromLatin1(e.name));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(), QString::fromUtf8(e.label));
        ASSERT_FALSE(row->icon().isNull());
        const QImage drawn = row->icon().pixmap(row->iconSize()).toImage();
        EXPECT_GT(iconsInk(drawn, e.colour ? QColor::fromRgba(e.colour) : AppColors::error), 12);
    }
    EXPECT_EQ(iconsGlyphTexts(sheet), QStringList());
}

// The client's account page: each field's leading icon is the set's (at-sign, person, envelope,
// padlock) in grey, and each password's eye button the set's eye, crossed out while shown.
TEST(WindowIcons, TheClientsAccountPageDrawsTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.go(QStringLiteral("/settings")));
    ASSERT_TRUE(waitUntil([&] { return w.shown<SettingsPage>() != nullptr; }));
    w.shown<SettingsPage>()->tile(QStringLiteral("Modifica Account"))->click();
    ASSERT_TRUE(waitUntil([&] { return w.shown<AccountEditPage>() != nullptr; }));
    auto* page = w.shown<AccountEditPage>();
    ASSERT_TRUE(w.settle());

    const auto drawn = [](const QIcon& icon) {
        return icon.pixmap(QSize(40, 40)).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const auto expected = [](const char* name) {
        return IconsaxIcon::pixmap(QString::fromLatin1(name), 20, QColor::fromRgba(0xFF9E9E9E), 2.0)
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    struct Field {
        QLineEdit* field;
        const char* icon;
    };
    for (const Field& f :
         {Field{page->usernameField(), "at-sign"}, Field{page->nameField(), "profile"},
          Field{page->emailField(), "mail"}, Field{page->passwordField(), "lock"},
          Field{page->confirmField(), "lock"}}) {
        SCOPED_TRACE(f.icon);
        ASSERT_EQ(f.field->actions().size(), 1);
        EXPECT_EQ(drawn(f.field->actions().first()->icon()), expected(f.icon));
    }
    QToolButton* eye = page->findChild<QToolButton*>(QStringLiteral("passwordEye"));
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->text(), QString());
    EXPECT_EQ(drawn(eye->icon()), expected("eye"));
    eye->click();
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(drawn(eye->icon()), expected("eye-off"));
    EXPECT_EQ(iconsGlyphTexts(page), QStringList());
}

// The nutritionist's settings: each tile's badge holds its icon of the set in the tile's colour.
TEST(WindowIcons, TheNutritionistsSettingsDrawTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("sara.nutrizionista"));
    ASSERT_TRUE(w.go(QStringLiteral("/nutritionist/settings")));
    ASSERT_TRUE(waitUntil([&] {
        return w.window().findChildren<QPushButton*>(QStringLiteral("nutriSettingsTile")).size() ==
               7;
    }));
    ASSERT_TRUE(w.settle());
    struct Tile {
        const char* title;
        const char* icon;
    };
    const Tile tiles[] = {{"Modifica Profilo", "edit"},   {"Foto Profilo", "camera"},
                          {"Disponibilità", "calendar"},  {"Modifica Account", "profile"},
                          {"Invia feedback", "feedback"}, {"Disconnetti", "logout"},
                          {"Elimina account", "delete"}};
    for (const Tile& t : tiles) {
        SCOPED_TRACE(t.title);
        QPushButton* tile = nullptr;
        for (QPushButton* b :
             w.window().findChildren<QPushButton*>(QStringLiteral("nutriSettingsTile")))
            if (b->property("tileTitle").toString() == QString::fromUtf8(t.title))
                tile = b;
        ASSERT_NE(tile, nullptr);
        const QList<IconsaxIcon*> icons = tile->findChildren<IconsaxIcon*>();
        ASSERT_EQ(icons.size(), 1);
        EXPECT_EQ(icons.first()->name(), QLatin1String(t.icon));
        EXPECT_TRUE(icons.first()->isKnown());
        EXPECT_EQ(iconsGlyphTexts(tile), QStringList());
    }
    // The last two in the error red.
    for (QPushButton* b :
         w.window().findChildren<QPushButton*>(QStringLiteral("nutriSettingsTile")))
        if (b->property("tileTitle").toString() == QLatin1String("Disconnetti"))
            EXPECT_EQ(b->findChild<IconsaxIcon*>()->color().rgba(),
                      QColor::fromRgba(0xFFEF4444).rgba());
}

// The leaderboard's countdown: the set's timer icon in yellow beside the text, no stopwatch
// symbol in the text.
TEST(WindowIcons, TheLeaderboardsCountdownDrawsTheTimerIcon)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.go(QStringLiteral("/leaderboard")));
    ASSERT_TRUE(waitUntil([&] { return w.find<QLabel>("leaderboardCountdown") != nullptr; }));
    ASSERT_TRUE(w.settle());
    auto* text = w.find<QLabel>("leaderboardCountdown");
    EXPECT_FALSE(text->text().isEmpty());
    EXPECT_FALSE(text->text().contains(QStringLiteral("⏱")));
    auto* icon = w.find<IconsaxIcon>("leaderboardCountdownIcon");
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_TRUE(icon->isKnown());
    EXPECT_EQ(icon->name(), "timer");
    const QColor yellow = QColor::fromRgba(0xFFEAB308);
    EXPECT_EQ(icon->color().rgba(), yellow.rgba());
    EXPECT_GT(iconsInk(iconsDrawn(icon), yellow), 12);
    EXPECT_EQ(icon->parentWidget(), text->parentWidget());
}

// The client's consents: the shield in the header, the yellow hourglass of a grant that waits,
// the shield on "Completa il consenso" and each scope's icon, in the primary colour when granted
// and faint otherwise.
TEST(WindowIcons, TheClientsConsentsDrawTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.go(QStringLiteral("/settings")));
    ASSERT_TRUE(waitUntil([&] { return w.shown<SettingsPage>() != nullptr; }));
    w.shown<SettingsPage>()->tile(QStringLiteral("Gestione Consensi"))->click();
    ASSERT_TRUE(waitUntil([&] {
        auto* s = w.shown<ConsentManagementSheet>();
        return s && !s->isLoading() && s->findChild<QPushButton*>("consentComplete");
    }));
    auto* sheet = w.shown<ConsentManagementSheet>();
    ASSERT_TRUE(w.settle());

    auto* shield = sheet->findChild<IconsaxIcon*>(QStringLiteral("consentHeaderIcon"));
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->name(), "shield");
    EXPECT_EQ(shield->color().rgba(), kIconsPrimary.rgba());
    EXPECT_GT(iconsInk(shield->grab().toImage(), kIconsPrimary), 12);

    const QColor yellow = QColor::fromRgba(0xFFFACC15);
    auto* hourglass = sheet->findChild<IconsaxIcon*>(QStringLiteral("pendingIcon"));
    ASSERT_NE(hourglass, nullptr);
    EXPECT_TRUE(hourglass->isKnown());
    EXPECT_EQ(hourglass->name(), "hourglass");
    EXPECT_EQ(hourglass->color().rgba(), yellow.rgba());
    EXPECT_GT(iconsInk(hourglass->grab().toImage(), yellow), 12);
    auto* title = sheet->findChild<QLabel*>(QStringLiteral("pendingTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Sara Romano (Nutrizionista) attende la tua autorizzazione");

    auto* complete = sheet->findChild<QPushButton*>(QStringLiteral("consentComplete"));
    EXPECT_EQ(complete->text(), "Completa il consenso");
    ASSERT_FALSE(complete->icon().isNull());
    EXPECT_GT(iconsInk(complete->icon().pixmap(complete->iconSize()).toImage(), Qt::white), 12);

    // Marco Bianchi's grant holds weight, training data and photos.
    const QStringList on = {"weight", "training_data", "physique_photos"};
    int rows = 0;
    for (const char* key : {"weight", "body_composition", "diet", "health_data", "medical_cert",
                            "physique_photos", "training_data"}) {
        SCOPED_TRACE(key);
        auto* icon = sheet->findChild<IconsaxIcon*>(QStringLiteral("scopeIcon_") + key);
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->isKnown());
        const bool granted = on.contains(QLatin1String(key));
        EXPECT_EQ(icon->color().rgba(),
                  granted ? kIconsPrimary.rgba() : QColor::fromRgba(0x55FFFFFF).rgba());
        ++rows;
    }
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(iconsGlyphTexts(sheet), QStringList());
    EXPECT_FALSE(testutil::shownTexts(sheet).join(' ').contains(QStringLiteral("⏳")));
}

// A member's sheet from the leaderboard: the streak, gems and health tiles hold the set's flame,
// diamond and heart; a friend's strength trends, weight line and health line their icons too.
TEST(WindowIcons, TheMembersSheetDrawsTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.go(QStringLiteral("/leaderboard")));
    ASSERT_TRUE(waitUntil([&] { return w.shown<LeaderboardScreen>() != nullptr; }));
    LeaderboardRankingList* list = w.shown<LeaderboardScreen>()->ranking();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() > 0; }));
    ASSERT_TRUE(w.settle());
    int row = -1;
    for (int i = 0; i < list->model()->rowCount(); ++i)
        if (list->rankingModel()->row(i).userId == QLatin1String("demo-member-7"))
            row = i;
    ASSERT_GE(row, 0);
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    MemberProfileContent* content = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        content = w.shown<MemberProfileContent>();
        return content && content->progress().has_value() && !content->isProgressLoading();
    }));
    ASSERT_TRUE(w.settle());

    struct Stat {
        const char* label;
        const char* icon;
        QRgb tint;
    };
    for (const Stat& s : {Stat{"Streak", "flame", 0xFFFB923C}, Stat{"Gemme", "diamonds", 0xFFFACC15},
                          Stat{"Salute", "favorite", 0xFF22C55E}}) {
        SCOPED_TRACE(s.label);
        auto* badge = content->findChild<QWidget*>(QStringLiteral("memberStat_") + s.label);
        ASSERT_NE(badge, nullptr);
        auto* icon = badge->findChild<IconsaxIcon*>();
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(icon->isKnown());
        EXPECT_EQ(icon->name(), QLatin1String(s.icon));
        EXPECT_EQ(icon->color().rgba(), s.tint);
        EXPECT_EQ(icon->size(), QSize(18, 18));
        EXPECT_GT(iconsInk(iconsDrawn(icon), QColor::fromRgba(s.tint)), 12);
    }

    // Strength: rising in green, flat faint, falling in red.
    QStringList trends;
    QList<QRgb> tints;
    for (const char* key : {"upper_body", "lower_body", "cardio"}) {
        auto* card = content->findChild<QWidget*>(QStringLiteral("memberStrength_") + key);
        ASSERT_NE(card, nullptr) << key;
        auto* icon = card->findChild<IconsaxIcon*>(QStringLiteral("memberStrengthTrend"));
        ASSERT_NE(icon, nullptr) << key;
        EXPECT_TRUE(icon->isKnown()) << key;
        trends << icon->name();
        tints << icon->color().rgba();
    }
    EXPECT_EQ(trends, QStringList({"trending-up", "trending-flat", "trending-down"}));
    EXPECT_EQ(tints, QList<QRgb>({0xFF22C55E, 0x55FFFFFF, 0xFFEF4444}));
    // ("Amici ✓" and the dots' check marks are the sheet's own texts.)
    for (const QString& t : testutil::shownTexts(content))
        for (const QString& g : {QStringLiteral("↑"), QStringLiteral("↓"), QStringLiteral("→"),
                                 QStringLiteral("◆"), QStringLiteral("♥"), QStringLiteral("🔥")})
            EXPECT_FALSE(t.contains(g)) << t.toStdString();

    QTest::mouseClick(content->findChild<QWidget*>("memberProgressTab1"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return content->findChild<IconsaxIcon*>("memberCurrentWeightIcon"); }));
    auto* scale = content->findChild<IconsaxIcon*>("memberCurrentWeightIcon");
    EXPECT_TRUE(scale->isKnown());
    EXPECT_FALSE(content->findChild<QLabel*>("memberCurrentWeight")->text().contains(QStringLiteral("⚖")));

    QTest::mouseClick(content->findChild<QWidget*>("memberProgressTab2"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return content->findChild<IconsaxIcon*>("memberHealthScoreIcon"); }));
    auto* heart = content->findChild<IconsaxIcon*>("memberHealthScoreIcon");
    EXPECT_EQ(heart->name(), "favorite");
    EXPECT_EQ(heart->color().rgba(), QColor::fromRgba(0xFF22C55E).rgba());
    EXPECT_TRUE(content->findChild<QLabel*>("memberHealthScore")->text().startsWith("Punteggio: "));
}

// The trainer's settings: the back arrow and the music-link card's note are icons of the set.
TEST(WindowIcons, TheTrainersSettingsDrawTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("marco.trainer"));
    ASSERT_TRUE(w.go(QStringLiteral("/trainer/profile/settings")));
    ASSERT_TRUE(waitUntil([&] { return w.shown<TrainerSettingsScreen>() != nullptr; }));
    auto* page = w.shown<TrainerSettingsScreen>();
    ASSERT_TRUE(w.settle());

    auto* back = page->findChild<QPushButton*>(QStringLiteral("backButton"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->text(), QString());
    ASSERT_FALSE(back->icon().isNull());
    EXPECT_GT(iconsInk(back->icon().pixmap(back->iconSize()).toImage(), AppColors::text), 12);

    const QColor spotify = QColor::fromRgba(0xFF1DB954);
    auto* note = page->findChild<IconsaxIcon*>(QStringLiteral("spotifyIcon"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isKnown());
    EXPECT_EQ(note->color().rgba(), spotify.rgba());
    EXPECT_GT(iconsInk(iconsDrawn(note), spotify), 12);
    for (const QString& t : testutil::shownTexts(page))
        for (const QString& g : {QStringLiteral("♪"), QStringLiteral("←")})
            EXPECT_FALSE(t.contains(g)) << t.toStdString();
}

// A workout's preview: the timer, speed and dumbbell icons in the info pills, the pencil of the
// header and the phone on the start bar, each an icon of the set beside a text without symbols.
TEST(WindowIcons, TheWorkoutPreviewDrawsTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.go(QStringLiteral("/workouts")));
    ASSERT_TRUE(testutil::tapRow("workoutsList", 0, "WorkoutPreviewPage", "the preview")
                    .action(w.window()));
    auto* page = w.shown<WorkoutPreviewPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(w.settle());

    for (const auto& [name, icon] : {std::pair{"previewPill_duration", "timer"},
                                     std::pair{"previewPill_difficulty", "speed"},
                                     std::pair{"previewPill_exercises", "dumbbell"}}) {
        SCOPED_TRACE(name);
        auto* text = page->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(text, nullptr);
        auto* glyph = page->findChild<IconsaxIcon*>(QString::fromLatin1(name) + "_icon");
        ASSERT_NE(glyph, nullptr);
        EXPECT_TRUE(glyph->isKnown());
        EXPECT_EQ(glyph->name(), QLatin1String(icon));
        EXPECT_EQ(glyph->parentWidget(), text->parentWidget());
        EXPECT_GT(iconsInk(iconsDrawn(glyph), AppColors::text), 8);
        for (const QString& g : {QStringLiteral("⏱"), QStringLiteral("⚡"), QStringLiteral("☰")})
            EXPECT_FALSE(text->text().contains(g)) << text->text().toStdString();
    }
    auto* edit = page->findChild<QPushButton*>(QStringLiteral("previewEdit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QString());
    ASSERT_FALSE(edit->icon().isNull());
    // (Both in the dimmed secondary text colour: the drawn pixels are counted, whatever their alpha.)
    const auto drawn = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).alpha() > 40;
        return n;
    };
    EXPECT_GT(drawn(edit->icon().pixmap(edit->iconSize()).toImage()), 12);
    auto* start = page->findChild<QPushButton*>(QStringLiteral("previewStartBar"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->text(), "Apri sull'app mobile per iniziare");
    ASSERT_FALSE(start->icon().isNull());
    EXPECT_GT(drawn(start->icon().pixmap(start->iconSize()).toImage()), 12);
}

namespace {

// Whether image shows, somewhere inside area, the icon name drawn at size in colour over a plain
// background: the icon's own pixmap laid on the pixel at the spot's top-left corner.
bool iconsPaintedIn(const QImage& image, const QRect& area, const QString& name, int size,
                    const QColor& colour)
{
    const QImage icon = IconsaxIcon::pixmap(name, size, colour)
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    if (icon.isNull())
        return false;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y + icon.height() <= inside.bottom() + 1; ++y)
        for (int x = inside.left(); x + icon.width() <= inside.right() + 1; ++x) {
            const QColor ground = image.pixelColor(x, y);
            bool same = true;
            int ink = 0;
            for (int j = 0; same && j < icon.height(); ++j)
                for (int i = 0; same && i < icon.width(); ++i) {
                    const QColor c = icon.pixelColor(i, j);
                    const qreal a = c.alphaF();
                    ink += a > 0.2;
                    const QColor want = QColor::fromRgbF(c.redF() * a + ground.redF() * (1 - a),
                                                         c.greenF() * a + ground.greenF() * (1 - a),
                                                         c.blueF() * a + ground.blueF() * (1 - a));
                    same = iconsNear(image.pixelColor(x + i, y + j), want, 8);
                }
            if (same && ink > 8)
                return true;
        }
    return false;
}

} // namespace

// The client's workout and split cards paint the set's clock, layers and calendar in their
// detail lines in place of text symbols.
TEST(WindowIcons, TheWorkoutCardsPaintTheIconsOfTheSet)
{
    AppWindow w;
    ASSERT_TRUE(w.startAs("giulia.cliente"));
    ASSERT_TRUE(w.go(QStringLiteral("/workouts")));
    ASSERT_TRUE(waitUntil([&] {
        auto* list = w.find<QListView>("workoutsList");
        return list && list->isVisible() && list->model()->rowCount() > 0;
    }));
    ASSERT_TRUE(w.settle());
    // The whole window, as it shows: the cards of the list in their places.
    const auto cardArea = [&](QListView* list, int row) {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        return QRect(list->viewport()->mapTo(&w.window(), r.topLeft()), r.size());
    };
    auto* workouts = w.find<QListView>("workoutsList");
    ASSERT_GT(workouts->model()->rowCount(), 1);
    const QImage shown = w.window().grab().toImage();
    const QRect card = cardArea(workouts, 1);
    EXPECT_TRUE(iconsPaintedIn(shown, card, QStringLiteral("clock"), 14, AppColors::textHint));
    EXPECT_TRUE(iconsPaintedIn(shown, card, QStringLiteral("layers"), 14, AppColors::textHint));
    // (And the search finds no icon that is not there.)
    EXPECT_FALSE(iconsPaintedIn(shown, card, QStringLiteral("timer"), 14, AppColors::textHint));

    QTest::mouseClick(w.find<QPushButton>("workoutsTab_1"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        auto* list = w.find<QListView>("splitsList");
        return list && list->isVisible() && list->model()->rowCount() > 0;
    }));
    ASSERT_TRUE(w.settle());
    auto* splits = w.find<QListView>("splitsList");
    const QImage splitShown = w.window().grab().toImage();
    const QRect splitCard = cardArea(splits, 0);
    EXPECT_TRUE(iconsPaintedIn(splitShown, splitCard, QStringLiteral("calendar"), 14,
                               AppColors::textHint));
}
