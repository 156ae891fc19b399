/*
 * Builds a running settings page for the tests and gives them short ways to act on it and read it.
 * The constructor stores the session, replaces the services that would reach outside the process
 * and registers the backend's default replies. A test then adjusts the bundle or the replies,
 * calls open(), and only after that uses the helpers that read the screen. Lookups search the live
 * widget tree each time, so their results should not be kept across a step that rebuilds a sheet.
 */
#pragma once

// The owner settings page against the stand-in: a signed-in owner with two gyms, a window with
// its overlay, and a settings bundle that every write changes for the next read.

#include "core/state/core_providers.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/fake_file_picker.h"
#include "support/file_image_picker.h"
#include "core/state/url_opener_provider.h"
#include "support/manual_timers.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/settings/owner_settings_rt_section.h"
#include "workspaces/owner/settings/owner_settings_screen.h"
#include "workspaces/owner/settings/owner_settings_widgets.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace settingstest {

using standin::RecordedRequest;
using standin::Reply;

// Has no Stripe, SMTP or terminal part, so these sections start as not configured until a test
// adds them. The three trainers have different rates (10, 12 and 15), which lets a mixed-up one be
// noticed.
inline QJsonObject settingsDemoBundle()
{
    return QJsonObject{
        {"settings", QJsonObject{{"gym_name", "Palestra Uno"}, {"gym_address", "Via Roma 1"},
                                 {"device_api_key", ""}, {"gate_duration", 5}, {"default_commission_rate", 10}}},
        {"gym_code", "ABC123"},
        {"trainers", QJsonArray{QJsonObject{{"id", "t-1"}, {"username", "marco"}, {"commission_rate", 10}},
                                QJsonObject{{"id", "t-2"}, {"username", "luca"}, {"commission_rate", 12}},
                                QJsonObject{{"id", "t-3"}, {"username", "anna"}, {"commission_rate", 15}}}}};
}

// The route handlers capture this, so a rig must stay where it was built and must outlive the
// requests it answers.
struct SettingsRig {
    // What the stand-in answers: declared first, so it outlives the app's last requests.
    std::shared_ptr<testutil::ManualTimerSource> timers = std::make_shared<testutil::ManualTimerSource>();
    std::shared_ptr<testutil::FileImagePicker> picker = std::make_shared<testutil::FileImagePicker>();
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    std::shared_ptr<testutil::FakeFilePicker> files = std::make_shared<testutil::FakeFilePicker>();
    // Read at the time of each request, so a change made after open() is seen by the next load.
    QJsonObject bundle = settingsDemoBundle();
    QJsonObject gymAnswer{{"id", "g3"}, {"name", "Palestra Tre"}};
    QJsonObject keyAnswer{{"device_api_key", "dk-new"}};
    QJsonObject logoAnswer{{"gym_logo", "/media/logo.png"}};
    // Ids listed here get a 404 from the commission route while the others succeed, which allows a
    // save that fails in part.
    QStringList failingTrainers;
    // Members are destroyed in reverse order, so the window and the screen inside it go before the
    // app whose container the screen uses.
    testutil::TestApp app;
    QWidget window;
    // The overlay and the screen are created with the window as their parent, which deletes them;
    // these pointers do not own them.
    OverlayHost* overlay = nullptr;
    OwnerSettingsScreen* screen = nullptr;

    explicit SettingsRig(bool withProfileEmail = true)
    {
        // The session must be stored and the providers overridden before the auth provider is read
        // below, which is where the constructor waits for the restored session.
        QJsonObject u = testutil::TestApp::storedUser("O1", "laura", "tok-o", "owner");
        if (!withProfileEmail)
            u.remove("email");
        u.insert("gyms", QJsonArray{QJsonObject{{"id", "g1"}, {"name", "Palestra Uno"}},
                                    QJsonObject{{"id", "g2"}, {"name", "Palestra Due"}}});
        app.storeSession("tok-o", u);
        // The cast to the base type gives the override the type it is passed as, while the rig
        // keeps the concrete type with its test controls.
        app.container().overrideWith(ownerSettingsTimersProvider, std::static_pointer_cast<TimerSource>(timers));
        app.container().overrideWith(imagePickerProvider, std::static_pointer_cast<ImagePicker>(picker));
        app.container().overrideWith(urlOpenerProvider, std::static_pointer_cast<UrlOpener>(opener));
        app.container().overrideWith(filePickerProvider, std::static_pointer_cast<FilePicker>(files));
        // No scan ever leaves the machine: loopback, and no printer unless a test says so.
        app.container().overrideWith(ownerRtDiscoveryProvider,
                                     std::make_shared<RtPrinterDiscovery>(
                                         [](QString) -> QCoro::Task<std::optional<DiscoveredPrinter>> { co_return std::nullopt; },
                                         [] { return std::optional<QString>(QStringLiteral("127.0.0.1")); }));
        auto& b = app.backend();
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        b.on("GET", "/api/owner/settings-bundle", [this](const RecordedRequest&) { return Reply::json(bundle); });
        // Merges what was sent key by key, as the page may send only some settings:
        // {"gate_duration": 8} turns the 5 into 8 and leaves "gym_name" alone.
        b.on("POST", "/api/owner/gym-settings", [this](const RecordedRequest& r) {
            QJsonObject settings = bundle.value("settings").toObject();
            const QJsonObject sent = r.json().toObject();
            for (auto it = sent.begin(); it != sent.end(); ++it)
                settings.insert(it.key(), it.value());
            // toObject() gave a copy, so the merged settings have to be put back for the next read
            // to see them.
            bundle.insert("settings", settings);
            return Reply::json(QJsonObject{{"ok", true}});
        });
        b.on("POST", "/api/owner/gyms", [this](const RecordedRequest&) { return Reply::json(gymAnswer); });
        b.on("POST", "/api/owner/gym-logo", [this](const RecordedRequest&) { return Reply::json(logoAnswer); });
        b.on("PUT", "/api/owner/shower-settings", Reply::json(QJsonObject{}));
        b.on("PUT", "/api/owner/trainers/:id/commission", [this](const RecordedRequest& r) {
            if (failingTrainers.contains(r.params.value("id")))
                return Reply::json(QJsonObject{{"detail", "Trainer non trovato"}}, 404);
            return Reply::json(QJsonObject{});
        });
        b.on("POST", "/api/owner/generate-device-key", [this](const RecordedRequest&) { return Reply::json(keyAnswer); });
        b.on("DELETE", "/api/me", Reply::json(QJsonObject{}));
        b.on("GET", "/api/owner/payouts", Reply::json(QJsonObject{{"transfers", QJsonArray{}}}));
        b.on("GET", "/api/owner/fiscal-provider", Reply::json(QJsonObject{{"fiscal_provider", "none"}}));
        b.on("GET", "/api/owner/fiscal-ade-summary", Reply::json(QJsonObject{}));
        auto auth = app.container().read(authProvider);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(testutil::waitUntil([&] { return auth->restoreFinished(); }));
        app.container().set(activeGymIdProvider, std::optional<QString>(QStringLiteral("g1")));
        overlay = new OverlayHost(&window);
    }

    // Returns once the content view is showing and at least one load has been applied, so callers
    // can read the state at once. Whatever the first load should see must be set before the call.
    // The size parameter lets a test choose another window layout.
    OwnerSettingsScreen* open(std::optional<QString> section = std::nullopt, QSize size = QSize(800, 900))
    {
        screen = new OwnerSettingsScreen(app.container(), section, &window);
        window.resize(size);
        screen->setGeometry(0, 0, size.width(), size.height());
        window.show();
        overlay->setGeometry(window.rect());
        // The overlay was created before the screen, and Qt stacks later siblings on top, so
        // without this the screen would cover the sheets.
        overlay->raise();
        EXPECT_TRUE(testutil::waitUntil([&] { return screen->shownView() == "content" && screen->loadsApplied() > 0; }));
        // Widgets a layout takes while its parent is shown appear through a queued call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        return screen;
    }

    // Counts requests that have arrived, including those whose reply is still held back.
    int count(const char* method, const QString& path) { return int(app.backend().requestsTo(method, path).size()); }
    // Gives an empty object when there was no such request, so a check that a key is absent proves
    // something only once a request is known to have been sent.
    QJsonObject lastBody(const char* method, const QString& path)
    {
        const auto rs = app.backend().requestsTo(method, path);
        return rs.isEmpty() ? QJsonObject() : rs.last().json().toObject();
    }
    QString snack() const { return overlay->currentSnackText(); }
    QColor snackColour() const
    {
        // With no snack the colour is an invalid QColor, which equals no real palette colour.
        return overlay->currentSnack() ? overlay->currentSnack()->property("snackBackground").value<QColor>() : QColor();
    }
    // A button of the open sheets (the last one first) or of the screen's list, by its text.
    QAbstractButton* button(const QString& text) const
    {
        // Prepending turns the order round: sheets A and B give B, A and then the screen, so a
        // button on the topmost sheet wins over one with the same text below.
        QList<QWidget*> places;
        for (AppSheet* s : overlay->sheets())
            places.prepend(s);
        places.append(screen);
        for (QWidget* place : places)
            for (QAbstractButton* b : place->findChildren<QAbstractButton*>())
                if (b->text() == text && b->isVisibleTo(place))
                    return b;
        return nullptr;
    }
    bool click(const QString& text)
    {
        // The result is not used because the lookup below decides. Unlike tapSheetButton(), this
        // waits for the button and also searches the other sheets and the screen.
        testutil::waitUntil([&] { return button(text) != nullptr; });
        QAbstractButton* b = button(text);
        if (!b)
            ADD_FAILURE() << "no button " << text.toStdString();
        else
            b->click();
        return b != nullptr;
    }
    // The texts of every label in the screen's list.
    QStringList listLabels() const
    {
        QStringList out;
        for (QLabel* l : screen->findChildren<QLabel*>())
            out << l->text();
        return out;
    }

    // The widget named name in the open sheet's card.
    template <typename T> T* inSheet(const QString& name) const
    {
        // Gives nullptr both when no sheet is open and when the sheet has no such widget, so it
        // can serve as a wait condition.
        return screen->activeSheetScroll() ? screen->activeSheetScroll()->widget()->findChild<T*>(name) : nullptr;
    }
    QStringList sheetLabels() const
    {
        QStringList out;
        // Takes in hidden labels too, since findChildren() does not look at visibility.
        if (screen->activeSheetScroll())
            for (QLabel* l : screen->activeSheetScroll()->widget()->findChildren<QLabel*>())
                out << l->text();
        return out;
    }
    // The last settings dialog opened.
    SettingsEditDialog* dialog() const
    {
        // Searches from the end so that the newest dialog wins; sheets with other content are
        // passed over by the cast.
        for (int i = int(overlay->sheets().size()) - 1; i >= 0; --i)
            if (auto* d = qobject_cast<SettingsEditDialog*>(overlay->sheets().at(i)->content()))
                return d;
        return nullptr;
    }
    void tapSheetButton(const QString& text)
    {
        // ASSERT leaves only this helper, so after a failure the calling test still goes on.
        ASSERT_TRUE(screen->activeSheetScroll());
        for (QAbstractButton* b : screen->activeSheetScroll()->widget()->findChildren<QAbstractButton*>())
            if (b->text() == text) {
                // Leaves right after the click, because the click may rebuild the sheet and delete
                // the remaining buttons in the list. A disabled button is found as well, but
                // clicking it has no effect.
                b->click();
                return;
            }
        ADD_FAILURE() << "no button " << text.toStdString();
    }
};

// A missing field is reported as a failure instead of crashing. setText() emits textChanged but
// not textEdited, so only code listening to the former notices the input.
inline void typeInto(QLineEdit* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    field->setText(text);
}

} // namespace settingstest
