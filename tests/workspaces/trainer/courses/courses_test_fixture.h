/*
 * Puts the trainer courses page on a canned backend and hands a test a page that has finished
 * loading. The constructor registers both list replies, restores a stored session, then builds the
 * screen and its overlay and shows the window. A test drives the screen afterwards and uses the
 * helpers to resize it, count list reads or reach the newest sheet.
 */
#pragma once

#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "kit/app_overlay.h"
#include "support/test_app.h"
#include "support/wait.h"
#include "workspaces/trainer/courses/trainer_courses_screen.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QStackedWidget>
#include <QWidget>
#include <gtest/gtest.h>

// The courses page alone in a window with its overlay, signed in as trainer "T1".
struct CoursesDesk {
    testutil::TestApp app;
    QWidget window;
    OverlayHost* host = nullptr;
    TrainerCoursesScreen* screen = nullptr;

    CoursesDesk(int width, const QJsonArray& list, const QJsonArray& exercises, int exercisesStatus = 200)
    {
        using standin::Reply;
        app.backend().on("GET", "/api/trainer/courses", Reply::json(list));
        app.backend().on("GET", "/api/exercises", Reply::json(exercises, exercisesStatus));
        const QString token = QStringLiteral("tok-courses");
        app.storeSession(token, testutil::TestApp::storedUser("T1", "marco", token, "trainer"));
        auto auth = app.container().read(authProvider);
        EXPECT_TRUE(testutil::waitUntil([&] { return auth->restoreFinished(); }));
        window.resize(width, 900);
        screen = new TrainerCoursesScreen(app.container(), &window);
        screen->setGeometry(window.rect());
        host = new OverlayHost(&window);
        window.show();
        // A failed exercises read ends this wait too, as only "loading" holds it back. A failed
        // courses read does not, because the content page never comes up.
        EXPECT_TRUE(testutil::waitUntil([this] {
            return screen->pages()->currentIndex() == TrainerCoursesScreen::contentPage && screen->libraryState() != "loading";
        }));
    }
    void resize(int width)
    {
        window.resize(width, 900);
        screen->setGeometry(window.rect());
        // Runs the pending layout events, so sizes and visibility can be read right after the
        // call.
        QCoreApplication::processEvents();
    }
    int coursesReads() { return int(app.backend().requestsTo("GET", "/api/trainer/courses").size()); }
    AppSheet* lastSheet() const { return host->sheets().isEmpty() ? nullptr : host->sheets().last(); }
};
