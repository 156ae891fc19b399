/*
 * Serves the facilities page from memory and gives tests the means to operate it. The handlers
 * registered in the constructor read and edit the rig's own fields, so a test fills these first,
 * calls open(), acts on the page, and then checks the fields, the recorded requests or the next
 * thing shown. Delays and the hours status are read at each request and can be changed at any
 * point. Dialogs and sheets are reached through the overlay, which has to stay above the page.
 */
#pragma once

// The facilities page against the stand-in: a signed-in owner, a window with its overlay, and
// the backend's facilities kept in memory so that every write changes the next read.

#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/gym_provider.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/owner/facilities/owner_facilities_screen.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace facilitiestest {

using standin::RecordedRequest;
using standin::Reply;

// The handlers capture this, so the rig must not move after construction. The page is created with
// the window as its parent and is deleted with it; the window is declared after app and so goes
// first, while the container still exists.
struct FacilitiesRig {
    testutil::TestApp app;
    QWidget window;
    OverlayHost* overlay = nullptr;
    OwnerFacilitiesScreen* screen = nullptr;

    // What the stand-in holds.
    QJsonObject bundle{{"activity_types", QJsonArray{}}, {"bookings", QJsonArray{}}};
    // Keyed by activity type id, while the hours below are keyed by facility id.
    QHash<QString, QJsonArray> facilitiesOfType;
    QHash<QString, QJsonArray> hoursOf;
    // Raised before use and shared by both kinds of record: the first type created is "at-101",
    // and a facility after it "f-102".
    int nextId = 100;
    // Delays creating and changing types and facilities; deletes and saved hours are answered
    // without it.
    int writeDelayMs = 0;
    int bundleDelayMs = 0;
    // Affects only reading the hours. Saving them still succeeds, so a test can fail the one
    // without the other.
    int hoursStatus = 200;

    // With std::nullopt the rig sets no active gym, for tests of the page without a choice made.
    explicit FacilitiesRig(std::optional<QString> gym = QStringLiteral("g1"))
    {
        QJsonObject u = testutil::TestApp::storedUser("O1", "laura", "tok-o", "owner");
        u.insert("gyms", QJsonArray{QJsonObject{{"id", "g1"}, {"name", "Palestra Uno"}},
                                    QJsonObject{{"id", "g2"}, {"name", "Palestra Due"}}});
        app.storeSession("tok-o", u);
        auto& b = app.backend();
        b.on("GET", "/api/notifications/unread-count", Reply::json(QJsonObject{}));
        b.on("GET", "/api/owner/facilities-bundle", [this](const RecordedRequest&) {
            return Reply::json(bundle).withDelay(bundleDelayMs);
        });
        b.on("POST", "/api/owner/activity-types", [this](const RecordedRequest& r) {
            QJsonObject t = r.json().toObject();
            t.insert("id", QStringLiteral("at-%1").arg(++nextId));
            QJsonArray types = bundle.value("activity_types").toArray();
            types.append(t);
            // toArray() gives a separate array, so the edited one has to be put back or the next
            // bundle would not show the change.
            bundle.insert("activity_types", types);
            return Reply::json(t).withDelay(writeDelayMs);
        });
        b.on("PUT", "/api/owner/activity-types/:id", [this](const RecordedRequest& r) {
            QJsonArray types = bundle.value("activity_types").toArray();
            for (int i = 0; i < types.size(); ++i)
                if (idOf(types.at(i)) == r.params.value("id")) {
                    // The body replaces the whole record, so a field that was not sent is gone at
                    // the next read. The stored id is put back in its own JSON type, so a number
                    // stays a number.
                    QJsonObject t = r.json().toObject();
                    t.insert("id", types.at(i).toObject().value("id"));
                    types.replace(i, t);
                }
            bundle.insert("activity_types", types);
            return Reply::json(QJsonObject{}).withDelay(writeDelayMs);
        });
        b.on("DELETE", "/api/owner/activity-types/:id", [this](const RecordedRequest& r) {
            QJsonArray types = bundle.value("activity_types").toArray();
            // Runs backwards, because removing an entry shifts those after it and a forward loop
            // would skip one.
            for (int i = int(types.size()) - 1; i >= 0; --i)
                if (idOf(types.at(i)) == r.params.value("id"))
                    types.removeAt(i);
            bundle.insert("activity_types", types);
            return Reply::json(QJsonObject{});
        });
        b.on("GET", "/api/owner/facilities/:id", [this](const RecordedRequest& r) {
            // A type with no entry gives an empty list and not an error.
            return Reply::json(facilitiesOfType.value(r.params.value("id")));
        });
        b.on("POST", "/api/owner/facilities", [this](const RecordedRequest& r) {
            QJsonObject f = r.json().toObject();
            f.insert("id", QStringLiteral("f-%1").arg(++nextId));
            // The type id in the body picks the list, and the first facility of a type creates it.
            const QString type = f.value("activity_type_id").toString();
            QJsonArray list = facilitiesOfType.value(type);
            list.append(f);
            facilitiesOfType.insert(type, list);
            return Reply::json(f).withDelay(writeDelayMs);
        });
        b.on("PUT", "/api/owner/facilities/:id", [this](const RecordedRequest& r) {
            const QJsonObject f = r.json().toObject();
            // The path names only the facility, so the lists of all types are searched; the record
            // stays at its place in the list where it is found.
            for (auto it = facilitiesOfType.begin(); it != facilitiesOfType.end(); ++it)
                for (int i = 0; i < it->size(); ++i)
                    if (idOf(it->at(i)) == r.params.value("id")) {
                        QJsonObject kept = f;
                        kept.insert("id", it->at(i).toObject().value("id"));
                        it->replace(i, kept);
                    }
            return Reply::json(QJsonObject{}).withDelay(writeDelayMs);
        });
        b.on("DELETE", "/api/owner/facilities/:id", [this](const RecordedRequest& r) {
            for (auto it = facilitiesOfType.begin(); it != facilitiesOfType.end(); ++it)
                for (int i = int(it->size()) - 1; i >= 0; --i)
                    if (idOf(it->at(i)) == r.params.value("id"))
                        it->removeAt(i);
            return Reply::json(QJsonObject{});
        });
        b.on("GET", "/api/owner/facilities/:id/availability", [this](const RecordedRequest& r) {
            if (hoursStatus != 200)
                return Reply::json(QJsonObject{{"detail", "Orari non disponibili"}}, hoursStatus);
            return Reply::json(hoursOf.value(r.params.value("id")));
        });
        b.on("POST", "/api/owner/facilities/:id/availability", [this](const RecordedRequest& r) {
            // The sent list replaces the stored hours as a whole and is not merged with them.
            hoursOf.insert(r.params.value("id"), r.json().toObject().value("availability").toArray());
            return Reply::json(QJsonObject{{"ok", true}});
        });
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(testutil::waitUntil([&] { return auth->restoreFinished(); }));
        if (gym)
            app.container().set(activeGymIdProvider, gym);
        overlay = new OverlayHost(&window);
    }

    // Test data may hold ids as text or as numbers, while the path parameter is text: 7 and "7"
    // both give "7". A record without an id gives "0".
    static QString idOf(const QJsonValue& v)
    {
        const QJsonValue id = v.toObject().value("id");
        return id.isString() ? id.toString() : QString::number(id.toInteger());
    }

    // Builds the page in a window of that size and waits for its first bundle; onBuilt sees
    // the page before.
    OwnerFacilitiesScreen* open(QSize size = QSize(800, 1000), std::function<void(OwnerFacilitiesScreen*)> onBuilt = {})
    {
        screen = new OwnerFacilitiesScreen(app.container(), &window);
        window.resize(size);
        screen->setGeometry(0, 0, size.width(), size.height());
        window.show();
        window.activateWindow();
        // Focus moves, and so leaving a field, only in the active window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The page was added after the overlay and would cover its sheets and snacks.
        overlay->raise();
        // Runs before the wait, so a test can check the loading view or connect to signals before
        // the first bundle is handled.
        if (onBuilt)
            onBuilt(screen);
        EXPECT_TRUE(testutil::waitUntil([&] { return screen->shownView() == "content"; }));
        return screen;
    }

    int count(const char* method, const QString& path)
    {
        return int(app.backend().requestsTo(method, path).size());
    }
    // An empty object stands both for no such request and for a body that is not an object; use
    // count() to tell them apart.
    QJsonObject lastBody(const char* method, const QString& path)
    {
        const auto rs = app.backend().requestsTo(method, path);
        return rs.isEmpty() ? QJsonObject() : rs.last().json().toObject();
    }
    // Holds exactly one entry, the current snack's text, even when that text is empty.
    QStringList snacks() const { return {overlay->currentSnackText()}; }

    // Taps a button of the last open dialog; the dialog's texts, or empty when none opened.
    QStringList answerDialog(const QString& button)
    {
        QStringList texts;
        if (!testutil::waitUntil([&] { return !overlay->sheets().isEmpty(); }))
            return texts;
        // With several open, the one opened last is on top and is the one a user would answer.
        AppSheet* dialog = overlay->sheets().last();
        // The texts are gathered before the click, since the click may close the dialog and take
        // its labels with it.
        for (QLabel* l : dialog->findChildren<QLabel*>())
            texts << l->text();
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (b->text() == button) {
                b->click();
                // Returns straight after the click, because the button and the rest of the list
                // may no longer be valid.
                return texts;
            }
        // Records a failure but lets the test go on, with the texts read so far to help explain
        // it.
        ADD_FAILURE() << "no button " << button.toStdString();
        return texts;
    }

    // Does not wait: it gives the first open sheet whose content is a T, or nullptr, so a test
    // that has just tapped something should wait on it.
    template <typename T> T* sheet() const
    {
        for (AppSheet* s : overlay->sheets())
            if (auto* t = qobject_cast<T*>(s->content()))
                return t;
        return nullptr;
    }
};

// A failed ASSERT ends only this helper and the calling test continues, so a later check there may
// fail as a consequence.
inline void clickAt(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    // A sheet just opened lays its rows out on a later turn of the event loop: a user taps
    // what is on screen.
    ASSERT_TRUE(testutil::waitUntil([w] { return w->isVisible() && !w->rect().isEmpty(); }));
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace facilitiestest
