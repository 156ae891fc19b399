#include "features/community/banners/banner_composer_sheet.h"
#include "features/community/banners/banner_card_view.h"
#include "core/theme/theme.h"

#include "core/platform/provider_container.h"
#include "core/state/core_providers.h"
#include "features/community/banners/banner_editor_panel.h"
#include "features/community/banners/offer_form_widgets.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "features/session/widgets/email_verification.h"
#include "kit/app_overlay.h"
#include "kit/primary_button.h"
#include "kit/time_picker_dialog.h"
#include "support/client_ops_testing.h"
#include "support/file_image_picker.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "support/widget_lookup.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QTest>
#include <QVariantAnimation>
#include <gtest/gtest.h>

using standin::Reply;
using testutil::TestApp;
using testutil::waitUntil;

namespace {

// The option counts below follow from this: two plans plus the "all plans" entry make three rows,
// with p2 at index 2, and two trainers make two chips.
const QJsonObject kComposerBundle{
    {"plans", QJsonArray{QJsonObject{{"id", "p1"}, {"name", "Mensile"}}, QJsonObject{{"id", "p2"}, {"name", "Annuale"}}}},
    {"trainers", QJsonArray{QJsonObject{{"id", "t1"}, {"username", "marco"}},
                            QJsonObject{{"id", "t2"}, {"username", "nadia"}}}}};

// What the replaced pickers will answer. The rig and the picker functions share it, so a test can
// change an answer after the sheet has opened. timeAsked shows whether the time picker was reached
// at all.
struct ComposerPickers {
    std::optional<QDate> date;
    std::optional<QTime> time;
    int timeAsked = 0;
};

// The shared pointer comes by value because a coroutine copies its parameters into its frame and
// so keeps them alive across a suspension. The lambdas that call this just forward to it: captures
// of a lambda that is itself a coroutine would not be kept that way.
QCoro::Task<std::optional<QDate>> composerTestDate(std::shared_ptr<ComposerPickers> p)
{
    std::optional<QDate> d = p->date;
    co_return d;
}

QCoro::Task<std::optional<QTime>> composerTestTime(std::shared_ptr<ComposerPickers> p)
{
    ++p->timeAsked;
    std::optional<QTime> t = p->time;
    co_return t;
}

// A signed-in user of a role, a window with its overlay, the composer inside a sheet.
struct ComposerRig {
    // The order of the members matters: storage is built from app, and destruction runs backwards,
    // so the window and its sheets go before the application they use.
    TestApp app;
    clientops::StorageStandIn storage{app};
    QWidget window;
    // Neither pointer owns anything: the overlay is a child of window, and sheet is the content of
    // the overlay's first sheet. Once an answer has come, the tests look at the overlay and the
    // requests and no longer at sheet.
    OverlayHost* overlay = nullptr;
    BannerComposerSheet* sheet = nullptr;
    std::shared_ptr<ComposerPickers> pickers = std::make_shared<ComposerPickers>();
    // The outer optional is empty while the sheet is open. The inner one is its result: true after
    // publishing, false after the close button, empty when it was dragged away.
    std::optional<std::optional<bool>> answer;

    explicit ComposerRig(const QString& role)
    {
        // The session has to be stored before authProvider is first read, because that is what it
        // restores from.
        app.storeSession("tok", TestApp::storedUser("U1", "palestra", "tok", role));
        app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(kComposerBundle));
        app.backend().on("GET", "/api/community/pinned", Reply::json(QJsonObject{{"posts", QJsonArray{}}}));
        app.backend().on("POST", "/api/community/posts", Reply::json(QJsonObject{{"id", 1}}));
        app.backend().on("POST", "/api/owner/offers", Reply::json(QJsonObject{{"id", "o9"}}));
        auto auth = app.container().read(authProvider);
        // Waits until the user is restored, since the sheet's categories depend on the role. The
        // constructor uses EXPECT because gtest's ASSERT macros return from the function, which a
        // constructor doesn't allow.
        EXPECT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
        auto p = pickers;
        auto schedule = std::make_shared<BannerSchedulePickers>();
        schedule->pickDate = [p](QWidget*, QDate, QDate, QDate) { return composerTestDate(p); };
        schedule->pickTime = [p](QWidget*, QTime) { return composerTestTime(p); };
        // The override has to be in place before open(), so that the sheet finds these pickers and
        // shows no dialogs.
        app.container().overrideWith(bannerSchedulePickersProvider, schedule);
        window.resize(480, 900);
        overlay = new OverlayHost(&window);
        window.show();
        // open() stays suspended as long as the sheet is there and writes to this rig when it
        // resumes, so the rig must stay where it is until then.
        fireAndForget(open(), "[test]");
        EXPECT_TRUE(waitUntil([&] { return !overlay->sheets().isEmpty(); }));
        sheet = qobject_cast<BannerComposerSheet*>(overlay->sheets().first()->content());
        EXPECT_NE(sheet, nullptr);
    }

    void withPicture(const QString& name = QStringLiteral("foto.PNG"))
    {
        // Puts the picture straight into the draft without a file picker. The bytes are no real
        // image; they serve to be recognised again in the upload.
        sheet->draft().setPickedImage(QByteArray("PICTURE-BYTES"), name);
    }
    void type(const QString& headline)
    {
        ASSERT_NE(sheet->editor()->headlineEdit(), nullptr);
        sheet->editor()->headlineEdit()->setText(headline);
    }
    QString snack() const { return overlay->currentSnackText(); }
    QList<standin::RecordedRequest> posts() { return app.backend().requestsTo("POST", "/api/community/posts"); }
    QList<standin::RecordedRequest> offers() { return app.backend().requestsTo("POST", "/api/owner/offers"); }
    // Validation messages can be read right after the click. A send takes several requests, so
    // tests wait for the answer or a snack instead.
    void publish()
    {
        sheet->publishButton()->click();
    }

    QCoro::Task<> open()
    {
        std::optional<bool> got = co_await showBannerComposerSheet(app.container(), &window);
        answer = got;
    }
};

} // namespace

TEST(BannerComposerSheet, CategoriesByRole)
{
    // Both roles lack the offer category, so they start on the event, with its schedule in place
    // of the offer form.
    for (const QString& role : {QStringLiteral("staff"), QStringLiteral("trainer")}) {
        SCOPED_TRACE(role.toStdString());
        ComposerRig rig(role);
        QStringList chips;
        for (QPushButton* c : rig.sheet->categoryChips())
            chips << c->text();
        EXPECT_EQ(chips, (QStringList{"Evento", "News", "Sfida"}));
        EXPECT_TRUE(rig.sheet->categoryChips()[0]->isChecked());
        EXPECT_FALSE(rig.sheet->isOfferMode());
        // isVisibleTo() asks whether the form would show if the sheet did, so the result doesn't
        // depend on the window.
        EXPECT_FALSE(rig.sheet->offerForm()->isVisibleTo(rig.sheet));
        EXPECT_TRUE(rig.sheet->scheduleSection()->isVisibleTo(rig.sheet));
        EXPECT_EQ(rig.sheet->publishButton()->label(), "Pubblica banner");
    }
    ComposerRig owner(QStringLiteral("owner"));
    EXPECT_EQ(owner.sheet->categoryChips().size(), 4);
    EXPECT_TRUE(owner.sheet->isOfferMode());
    // Plans and trainers arrive by request, so the counts below hold only after this wait.
    ASSERT_TRUE(waitUntil([&] { return owner.sheet->optionsLoaded(); }));
    EXPECT_TRUE(owner.sheet->offerForm()->isVisibleTo(owner.sheet));
    EXPECT_EQ(owner.sheet->planBox()->count(), 3);
    EXPECT_EQ(owner.sheet->planBox()->itemText(0), "Tutti i Piani");
    EXPECT_EQ(owner.sheet->trainerSelect()->chips().size(), 2);
    EXPECT_EQ(owner.sheet->publishButton()->label(), "Pubblica offerta");
    // The owner's chips begin with the offer, which moves the others up by one: the event is 1
    // here but 0 for staff, and news is 2 instead of 1.
    owner.sheet->categoryChips()[1]->click();
    EXPECT_FALSE(owner.sheet->offerForm()->isVisibleTo(owner.sheet));
    EXPECT_TRUE(owner.sheet->scheduleSection()->isVisibleTo(owner.sheet));
    EXPECT_EQ(owner.sheet->publishButton()->label(), "Pubblica banner");
    EXPECT_EQ(owner.sheet->descriptionLabel()->text(), "Lezioni, workshop o gare con data, orario e luogo opzionali.");
}

TEST(BannerComposerSheet, ValidationStopsInItsOrderAndSendsNothing)
{
    ComposerRig rig(QStringLiteral("owner"));
    ASSERT_TRUE(waitUntil([&] { return rig.sheet->optionsLoaded(); }));
    // Each publish stops at the first thing wanting, and the test supplies one after another:
    // headline, picture, discount, coupon, trainers.
    rig.publish();
    EXPECT_EQ(rig.snack(), "Headline obbligatorio");
    rig.type("  Estate  ");
    rig.publish();
    EXPECT_EQ(rig.snack(), "Scegli un'immagine di sfondo");
    rig.withPicture();
    struct Case {
        const char* discount;
        const char* coupon;
        const char* kind;
        const char* message;
    };
    // The early rows use "plan", which needs no trainer, so their message can't come from the
    // trainer check. A decimal comma, a word, zero and a negative number are all refused as a
    // discount. A coupon of blanks counts as none. Both kinds that involve trainers need at least
    // one chosen.
    const QList<Case> cases = {
        {"12,5", "X", "plan", "Inserisci un valore di sconto"},
        {"dieci", "X", "plan", "Inserisci un valore di sconto"},
        {"0", "X", "plan", "Inserisci un valore di sconto"},
        {"-3", "X", "plan", "Inserisci un valore di sconto"},
        {"12.5", "   ", "plan", "Inserisci un codice coupon"},
        {"12.5", "estate", "trainer", "Seleziona almeno un trainer"},
        {"12.5", "estate", "mixed", "Seleziona almeno un trainer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.discount + std::string(" / ") + c.kind);
        rig.sheet->discountField()->setText(c.discount);
        rig.sheet->couponField()->setText(c.coupon);
        rig.sheet->setTargetKind(c.kind);
        rig.publish();
        EXPECT_EQ(rig.snack(), c.message);
        // A refused publish must leave the sheet ready for the next try.
        EXPECT_FALSE(rig.sheet->isPublishing());
    }
    EXPECT_TRUE(rig.offers().isEmpty());
    // No upload address was asked for either: the checks run before the picture is sent, so a
    // refusal leaves no file in the storage.
    EXPECT_TRUE(rig.app.backend().requestsTo("POST", "/api/uploads/signed-url").isEmpty());
    EXPECT_FALSE(rig.answer.has_value());
    // The blanks are still there, so validating doesn't rewrite what was typed.
    EXPECT_EQ(rig.sheet->draft().headline, "  Estate  ");
}

TEST(BannerComposerSheet, AnEventSendsItsScheduleAsTyped)
{
    ComposerRig rig(QStringLiteral("staff"));
    rig.type("Open day");
    rig.withPicture("open.jpg");
    // The time chip does nothing without a date.
    EXPECT_FALSE(rig.sheet->timeChip()->isEnabled());
    // Calls the method directly, past the disabled chip: the count of 0 shows that chooseTime()
    // itself also refuses without a date.
    testutil::run(rig.sheet->chooseTime());
    EXPECT_EQ(rig.pickers->timeAsked, 0);

    // A day and month below 10 and different from each other show up both a lost leading zero and
    // a swap: 05/03/2026 on the chip, 2026-03-05 in the request.
    rig.pickers->date = QDate(2026, 3, 5);
    rig.pickers->time = QTime(9, 5);
    rig.sheet->dateChip()->click();
    // The click just starts the picker's coroutine, so the value has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return rig.sheet->eventDate().has_value(); }));
    EXPECT_EQ(rig.sheet->dateChip()->text(), "05/03/2026");
    EXPECT_TRUE(rig.sheet->scheduleNote()->text().contains("\"tutto il giorno\""));
    rig.sheet->timeChip()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.sheet->eventTime().has_value(); }));
    EXPECT_EQ(rig.sheet->timeChip()->text(), "09:05");
    rig.sheet->placeField()->setText("  Sala Pesi ");
    rig.publish();
    ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
    EXPECT_EQ(*rig.answer, std::optional<bool>(true));
    ASSERT_EQ(rig.posts().size(), 1);
    const clientops::Fields fields = clientops::formFields(rig.posts().first());
    // Gives the first field of that name, or nothing if there is none, so an absent field differs
    // from an empty one.
    auto value = [&](const QString& key) {
        for (const auto& [k, v] : fields)
            if (k == key)
                return std::optional<QString>(v);
        return std::optional<QString>();
    };
    EXPECT_EQ(value("post_type"), QStringLiteral("event"));
    EXPECT_EQ(value("event_title"), QStringLiteral("Open day"));
    EXPECT_EQ(value("event_date"), QStringLiteral("2026-03-05"));
    EXPECT_EQ(value("event_time"), QStringLiteral("09:05"));
    EXPECT_EQ(value("event_location"), QStringLiteral("Sala Pesi"));
    // The extension follows the picked name, "open.jpg". The post carries the path in the storage
    // and not the picture itself.
    EXPECT_EQ(value("image_object_path"), QStringLiteral("posts/1.jpg"));

    // Clearing the date clears the time; an event without a date sends neither.
    ComposerRig again(QStringLiteral("staff"));
    again.pickers->date = QDate(2026, 3, 5);
    again.pickers->time = QTime(9, 5);
    testutil::run(again.sheet->chooseDate());
    testutil::run(again.sheet->chooseTime());
    again.sheet->clearDate();
    EXPECT_FALSE(again.sheet->eventTime().has_value());
    EXPECT_EQ(again.sheet->dateChip()->text(), "Scegli una data");
    again.type("Senza data");
    again.withPicture();
    again.publish();
    ASSERT_TRUE(waitUntil([&] { return again.answer.has_value(); }));
    const QByteArray body = again.posts().first().body;
    // Searches the raw body for the names, which shows that the fields are left out altogether and
    // not sent empty. The place was not typed, so it is absent as well.
    EXPECT_FALSE(body.contains("event_date"));
    EXPECT_FALSE(body.contains("event_time"));
    EXPECT_FALSE(body.contains("event_location"));
}

TEST(BannerComposerSheet, ANewsPostIsMadeAsTheGymWithTheBannerAsText)
{
    ComposerRig rig(QStringLiteral("trainer"));
    rig.sheet->categoryChips()[1]->click();
    rig.type("Orari estivi");
    rig.withPicture("orari.webp");
    rig.publish();
    ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
    // The fields are compared as a whole, so an additional one fails the test just as a lost one
    // does. The headline goes out twice, as the post's content and as the banner's text. Numbers
    // are sent as text, and the zoom keeps its decimal: "1.0", not "1".
    const clientops::Fields expected = {{"post_type", "news"},
                                        {"scope", "local"},
                                        {"content", "Orari estivi"},
                                        {"posted_as_gym", "true"},
                                        {"banner_headline", "Orari estivi"},
                                        {"banner_text_color", "#FFFFFF"},
                                        {"banner_overlay_opacity", "0.55"},
                                        {"banner_image_focal_x", "0.5"},
                                        {"banner_image_focal_y", "0.5"},
                                        {"banner_image_zoom", "1.0"},
                                        {"image_object_path", "posts/1.webp"}};
    ASSERT_EQ(rig.posts().size(), 1);
    EXPECT_EQ(clientops::formFields(rig.posts().first()), expected);
    const auto puts = rig.app.backend().requestsTo("PUT", "/storage/put/posts/1.webp");
    ASSERT_EQ(puts.size(), 1);
    // The upload carries the picked bytes unchanged; nothing re-encodes them on the way.
    EXPECT_EQ(puts.first().body, QByteArray("PICTURE-BYTES"));
}

TEST(BannerComposerSheet, AnUnverifiedEmailOpensItsSheetAndKeepsTheInputs)
{
    ComposerRig rig(QStringLiteral("staff"));
    // Replaces the rig's successful answer for this address. The status 403 together with this
    // detail is what should lead to the verification sheet instead of an error.
    rig.app.backend().on("POST", "/api/community/posts",
                         Reply::json(QJsonObject{{"detail", "email_not_verified"}}, 403));
    rig.type("Sfida di luglio");
    rig.withPicture();
    rig.publish();
    // The verification sheet joins the composer on the overlay, so all open sheets are searched
    // and not just the first.
    ASSERT_TRUE(waitUntil([&] {
        for (AppSheet* s : rig.overlay->sheets())
            if (qobject_cast<EmailVerificationSheetBody*>(s->content()))
                return true;
        return false;
    }));
    // The user should be able to verify and publish again: the sheet is idle and open, and
    // headline and picture are still in its draft.
    EXPECT_FALSE(rig.sheet->isPublishing());
    EXPECT_FALSE(rig.answer.has_value());
    EXPECT_EQ(rig.sheet->draft().headline, "Sfida di luglio");
    EXPECT_TRUE(rig.sheet->draft().hasImage());
    EXPECT_FALSE(rig.snack().startsWith("Errore"));

    // Any other failure: "Errore: " and the sheet stays.
    rig.app.backend().on("POST", "/api/community/posts", Reply::json(QJsonObject{{"detail", "boom"}}, 500));
    rig.publish();
    ASSERT_TRUE(waitUntil([&] { return rig.snack().startsWith("Errore: "); }));
    EXPECT_FALSE(rig.answer.has_value());
}

TEST(BannerComposerSheet, APromotionBecomesAnOfferWithOnlyItsTargetsFields)
{
    struct Case {
        const char* kind;
        bool sendsPlan;
        int trainers;
    };
    // Says what each kind may send: "plan" the plan alone, "trainer" the trainer alone, "mixed"
    // both.
    const QList<Case> cases = {{"plan", true, 0}, {"trainer", false, 1}, {"mixed", true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString dir = qEnvironmentVariable("CORVANTA_SCREENSHOT_DIR");
        // The picture is taken if the environment names a directory, and then for "mixed", the
        // kind with both choices on show. Without the variable this part of the test does nothing.
        const bool shot = !dir.isEmpty() && c.kind == QLatin1String("mixed");
        // Palette and style sheet belong to the whole process, so they are remembered here and
        // given back after the picture. They are set before the rig so that its widgets are built
        // with them.
        const QPalette plainPalette = QApplication::palette();
        const QString plainSheet = qApp->styleSheet();
        if (shot) {
            QApplication::setPalette(AppTheme::palette());
            qApp->setStyleSheet(AppTheme::styleSheet());
        }
        ComposerRig rig(QStringLiteral("owner"));
        ASSERT_TRUE(waitUntil([&] { return rig.sheet->optionsLoaded(); }));
        rig.type("  Estate  ");
        rig.withPicture("foto.PNG");
        // A plan and a trainer chosen under "mixed", then the kind under test.
        rig.sheet->setTargetKind("mixed");
        rig.sheet->planBox()->setCurrentIndex(2);
        // setCurrentIndex() doesn't emit activated(), which QComboBox keeps for a user's choice,
        // so the test emits it to have the sheet take the plan over.
        emit rig.sheet->planBox()->activated(2);
        rig.sheet->toggleTrainer("t2");
        // Choices made under "mixed" may remain in the sheet, but a kind that doesn't use them
        // must not send them. Setting the kind last is what tests this.
        rig.sheet->setTargetKind(c.kind);
        rig.sheet->discountField()->setText("12.5");
        // The coupon goes out trimmed and in upper case, as SUMMER50. An empty duration becomes 1
        // month, and a limit that is no number becomes null, meaning neither of them stops the
        // publish.
        rig.sheet->couponField()->setText("  summer50 ");
        rig.sheet->durationField()->setText("");
        rig.sheet->limitField()->setText("dieci");
        // The showcase may already have been read before this point, so the later check looks for
        // growth and not for a fixed count.
        const int showcaseReads = int(rig.app.backend().requestsTo("GET", "/api/community/pinned").size());
        if (shot) {
            // Dressed as the application dresses itself (then given back); the picture once the
            // shown hint has its place under the preview.
            QWidget* hint = rig.sheet->editor()->hintLabel();
            BannerCardView* card = rig.sheet->editor()->preview();
            EXPECT_TRUE(waitUntil([&] { return hint->y() > card->geometry().bottom(); }));
            EXPECT_EQ(rig.sheet->targetPicker()->selectedTarget(), "mixed");
            // Waits until the picker's animations have stopped, so that the picture doesn't show a
            // half-finished change of selection.
            EXPECT_TRUE(waitUntil([&] {
                for (QVariantAnimation* a : rig.sheet->targetPicker()->findChildren<QVariantAnimation*>())
                    if (a->state() != QAbstractAnimation::Stopped)
                        return false;
                return true;
            }));
            rig.window.grab().save(QDir(dir).filePath("banner_composer_offer.png"));
            qApp->setStyleSheet(plainSheet);
            QApplication::setPalette(plainPalette);
        }
        rig.publish();
        ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
        ASSERT_EQ(rig.offers().size(), 1);
        const QJsonObject sent = rig.offers().first().json().toObject();
        const QString raw = QString::fromUtf8(rig.offers().first().body);
        // QJsonObject sorts its keys, so the order in which fields are sent can be seen only in
        // the raw text.
        EXPECT_TRUE(raw.startsWith(R"({"title":"Estate","discount_type":"percent","discount_value":12.5,)"
                                   R"("discount_duration_months":1,"coupon_code":"SUMMER50","plan_id":)"))
            << raw.toStdString();
        // For "trainer" the key is still sent, with null, although p2 was chosen earlier.
        EXPECT_EQ(sent.value("plan_id"), c.sendsPlan ? QJsonValue("p2") : QJsonValue(QJsonValue::Null));
        EXPECT_EQ(sent.value("offer_target").toString(), c.kind);
        EXPECT_TRUE(sent.value("is_active").toBool());
        EXPECT_TRUE(sent.value("publish_to_feed").toBool());
        EXPECT_TRUE(sent.value("trainers").isArray()); // [] for a plan, never left out
        EXPECT_EQ(sent.value("trainers").toArray().size(), c.trainers);
        if (c.trainers) {
            // Just t2 was toggled, so it has to be the single entry, with its offering given as
            // null.
            EXPECT_EQ(sent.value("trainers").toArray()[0],
                      QJsonObject({{"trainer_id", "t2"}, {"trainer_offering_id", QJsonValue::Null}}));
        }
        EXPECT_TRUE(sent.contains("max_redemptions"));
        EXPECT_TRUE(sent.value("max_redemptions").isNull());
        // Some unset fields are sent as null, but the description is left out entirely; the two
        // forms are not interchangeable here.
        EXPECT_FALSE(sent.contains("description"));
        EXPECT_TRUE(sent.value("banner_subhead").isNull());
        EXPECT_EQ(sent.value("banner_image_zoom").toDouble(), 1.0);
        // The offer carries a full public address, whereas a post sends the object path.
        // "foto.PNG" gives the lower-case extension png, which the upload request and its content
        // type have to match.
        EXPECT_EQ(sent.value("banner_image_url").toString(), rig.app.backend().baseUrl() + "/public/posts/1.png");
        const auto asked = rig.app.backend().requestsTo("POST", "/api/uploads/signed-url");
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked.first().json()["ext"].toString(), "png");
        EXPECT_EQ(rig.app.backend().requestsTo("PUT", "/storage/put/posts/1.png").first().header("content-type"),
                  "image/png");
        // The pinned showcase is read again after the offer.
        EXPECT_TRUE(waitUntil([&] {
            return rig.app.backend().requestsTo("GET", "/api/community/pinned").size() > showcaseReads;
        }));
    }
}

TEST(BannerComposerSheet, ALinkTheNewCategoryDoesNotOfferIsDropped)
{
    ComposerRig rig(QStringLiteral("owner"));
    ASSERT_TRUE(waitUntil([&] { return rig.sheet->optionsLoaded(); }));
    rig.sheet->setTargetKind("mixed");
    // The draft stores the target as a link, so the checks below compare links and not enum
    // values.
    rig.sheet->editor()->setCtaTarget(BannerCtaTarget::bookTrainer);
    EXPECT_EQ(rig.sheet->draft().ctaTarget, QStringLiteral("corvanta://offer/self/book"));
    rig.sheet->setTargetKind("plan");   // booking a trainer is no longer offered
    EXPECT_FALSE(rig.sheet->draft().ctaTarget.has_value());
    rig.sheet->editor()->setCtaTarget(BannerCtaTarget::gymProfile);
    // For an owner, chip 2 is News. A link that the new category also offers has to survive the
    // change.
    rig.sheet->categoryChips()[2]->click();   // News still offers the gym's profile
    EXPECT_EQ(rig.sheet->draft().ctaTarget, QStringLiteral("corvanta://gym/me"));
    rig.sheet->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
    // Closing answers false, which a caller can tell from true after publishing and from the empty
    // answer after a drag.
    EXPECT_EQ(*rig.answer, std::optional<bool>(false));
}

TEST(BannerComposerSheet, AFailedLoadOfTheOfferOptionsLeavesEmptyLists)
{
    TestApp app;
    app.storeSession("tok", TestApp::storedUser("U1", "laura", "tok", "owner"));
    app.backend().on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
    app.backend().on("GET", "/api/owner/dashboard-bundle", Reply::json(QJsonObject{{"detail", "down"}}, 500));
    auto auth = app.container().read(authProvider);
    ASSERT_TRUE(waitUntil([&] { return auth->restoreFinished(); }));
    // ComposerRig would answer the bundle successfully, so this test sets up its own user and a
    // failing bundle. The sheet stands alone and is not shown, hence the isVisibleTo() checks.
    BannerComposerSheet sheet(app.container());
    // Checked before the event loop has run again, while the request can't have been answered yet.
    EXPECT_TRUE(sheet.offerSpinner()->isVisibleTo(&sheet));
    ASSERT_TRUE(waitUntil([&] { return sheet.optionsLoaded(); }, 10000));
    EXPECT_FALSE(sheet.offerSpinner()->isVisibleTo(&sheet));
    // A failed load also ends as loaded, so the spinner goes and the form stays usable: "Tutti i
    // Piani" is in the list without any plan from the backend.
    EXPECT_EQ(sheet.planBox()->count(), 1);
    EXPECT_EQ(sheet.planBox()->itemText(0), "Tutti i Piani");
    sheet.setTargetKind("trainer");
    EXPECT_TRUE(sheet.trainerSelect()->emptyNotice()->isVisibleTo(&sheet));
}

TEST(BannerComposerSheet, OpensTallOverTheWindow)
{
    ComposerRig rig(QStringLiteral("staff"));
    AppSheet* sheet = rig.overlay->sheets().first();
    // 92 % of 900 is 828, less one pixel for rounding. The panel is waited for because it needn't
    // have its full height as soon as the sheet exists.
    ASSERT_TRUE(waitUntil([&] { return sheet->panelGeometry().height() >= int(900 * 0.92) - 1; }));
    // QRect::bottom() is the last row inside the rectangle, so a panel that ends with the window
    // has its bottom at 899.
    EXPECT_EQ(sheet->panelGeometry().bottom(), rig.window.height() - 1);
}

TEST(BannerComposerSheet, ItsGrabBarDragsItBetweenItsStopsAndWellBelowDismissesIt)
{
    ComposerRig rig(QStringLiteral("owner"));
    AppSheet* host = rig.overlay->sheets().first();
    ASSERT_TRUE(waitUntil([&] { return std::abs(host->panelGeometry().height() - int(900 * 0.92)) <= 1; }));
    EXPECT_DOUBLE_EQ(rig.sheet->fraction(), 0.92);
    QWidget* grab = rig.sheet->grabZone();
    ASSERT_TRUE(grab->isVisible());
    rig.type("Estate");

    // Press on the bar and move by dy, screen positions from the press, as a pointer does.
    auto drag = [grab](int dy) {
        const QPointF start = grab->mapToGlobal(QPointF(grab->rect().center()));
        auto send = [grab](QEvent::Type type, QPointF global, Qt::MouseButton button, Qt::MouseButtons held) {
            // The bar travels with the panel under the pointer, so its local position is worked
            // out anew from the screen position for each event. A move names no changed button but
            // lists the held one, and the release lists none, as Qt does for a real mouse.
            QMouseEvent e(type, grab->mapFromGlobal(global), global, button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(grab, &e);
        };
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // Four moves of a quarter each, so the sheet has to follow a movement in steps and not one
        // jump.
        for (int i = 1; i <= 4; ++i)
            send(QEvent::MouseMove, start + QPointF(0, dy * i / 4.0), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, start + QPointF(0, dy), Qt::LeftButton, Qt::NoButton);
    };
    struct Step {
        const char* name;
        int dy;
        double fraction;
    };
    // Each step starts where the last one ended, and 180 pixels are 0.20 of the 900. From 0.92 the
    // first would reach 1.92 and is held at 0.95. Then 0.95 - 0.20 is 0.75. Then 0.75 - 0.20 is
    // 0.55, which goes back to 0.60 instead of dismissing the sheet.
    const QList<Step> steps{
        {"far up: held at 95 %", -900, 0.95},
        {"down by a fifth of the window", 180, 0.75},
        {"5 % below the low stop: held at 60 %", 180, 0.60},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        drag(s.dy);
        EXPECT_NEAR(rig.sheet->fraction(), s.fraction, 1e-9);
        EXPECT_LE(std::abs(host->panelGeometry().height() - int(900 * s.fraction)), 1);
        // The panel grows and shrinks at its top; its lower edge stays on the window's last row.
        EXPECT_EQ(host->panelGeometry().bottom(), rig.window.height() - 1);
    }
    // The inputs live through the drags.
    EXPECT_EQ(rig.sheet->editor()->headlineEdit()->text(), "Estate");
    EXPECT_FALSE(rig.answer.has_value());

    // Well below the low stop: the sheet goes, answering nothing (neither published nor closed).
    drag(200);
    ASSERT_TRUE(waitUntil([&] { return rig.answer.has_value(); }));
    EXPECT_FALSE(rig.answer->has_value());
    EXPECT_TRUE(rig.overlay->sheets().isEmpty());
    EXPECT_TRUE(rig.posts().isEmpty());
    EXPECT_TRUE(rig.offers().isEmpty());
}

// The schedule's own pickers are the application's: the date picker with its range and its
// cancel, the time picker dialog.
TEST(BannerComposerSheet, TheEventScheduleUsesTheApplicationsPickers)
{
    TestApp app;
    QWidget window;
    window.resize(900, 700);
    auto* overlay = new OverlayHost(&window);
    overlay->setGeometry(window.rect());
    window.show();
    // Nothing is overridden in this container, so these are the pickers the application itself
    // uses.
    const auto pickers = app.container().read(bannerSchedulePickersProvider);
    // A fixed day, not the current one, keeps the expected range the same on every run.
    const QDate today(2026, 12, 17);

    std::optional<std::optional<QDate>> picked;
    // The lambda captures nothing and gets everything as parameters, because it is a temporary
    // that is gone after this statement while its coroutine still waits. The arguments are the
    // initial, the earliest and the latest date: 20 December 2026, 16 December 2026 and 16
    // December 2028.
    fireAndForget([](auto pickers, QWidget* w, QDate today, auto* out) -> QCoro::Task<> {
        *out = co_await pickers->pickDate(w, today.addDays(3), today.addDays(-1), today.addDays(730));
    }(pickers, &window, today, &picked), "[test]");
    ASSERT_TRUE(waitUntil([&] { return !overlay->sheets().isEmpty(); }));
    QWidget* body = overlay->sheets().first()->content();
    ASSERT_EQ(body->objectName(), "datePickerSheet");
    auto* calendar = body->findChild<QCalendarWidget*>("datePickerCalendar");
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), today.addDays(3));
    EXPECT_EQ(calendar->minimumDate(), today.addDays(-1));
    EXPECT_EQ(calendar->maximumDate(), today.addDays(730));
    QAbstractButton* cancel = testutil::visibleButton(body, "Annulla");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    ASSERT_TRUE(waitUntil([&] { return picked.has_value(); }));
    // Cancelling does finish the task, but with no date: the outer optional is set and the inner
    // one is empty.
    EXPECT_FALSE(picked->has_value());

    // Answers in place of a user at the dialog. The answer is computed from the time handed in,
    // 18:00 plus 1800 seconds, so 18:30 also proves that the initial time was passed on.
    setTimePickerAnswer([](QTime initial) { return std::optional<QTime>(initial.addSecs(1800)); });
    std::optional<std::optional<QTime>> time;
    fireAndForget([](auto pickers, QWidget* w, auto* out) -> QCoro::Task<> {
        *out = co_await pickers->pickTime(w, QTime(18, 0));
    }(pickers, &window, &time), "[test]");
    // Cleared at once so that the answer doesn't reach later tests. A QCoro task runs straight
    // away up to its first suspension, so the picker has already been called by now.
    setTimePickerAnswer({});
    ASSERT_TRUE(waitUntil([&] { return time.has_value(); }));
    EXPECT_EQ(*time, QTime(18, 30));
}
