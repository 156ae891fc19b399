#pragma once

#include "app/gym_app.h"
#include "app/main_window.h"
#include "core/net/api_client.h"
#include "core/platform/router.h"
#include "core/state/core_providers.h"
#include "core/state/url_opener_provider.h"
#include "kit/app_overlay.h"
#include "support/demo_backend.h"
#include "support/recording_url_opener.h"
#include "support/test_app.h"
#include "support/test_paths.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

namespace testutil {

// A snackbar as the user saw it.
struct SeenSnack {
    QString text;
    QColor background;
    // Red, in any workspace's palette, or worded as a failure.
    bool isError() const
    {
        const int hue = background.hslHue();
        const bool red =
            background.hslSaturationF() > 0.4 && (hue >= 340 || (hue >= 0 && hue <= 15));
        static const char* const words[] = {"rror",      "fallit",      "Impossibile", "non trovat",
                                            "Not Found", "non riuscit", "Riprova"};
        for (const char* w : words)
            if (text.contains(QLatin1String(w), Qt::CaseInsensitive))
                return true;
        return red;
    }
};

// The application in its window against the stand-in serving the shipped demo/ folder.
struct DemoShell {
    TestApp app;
    MainWindow window;
    GymApp* gym = nullptr;
    standin::DemoBackend demo{testpaths::sourceDir() + QStringLiteral("/demo")};
    QStringList snacks;          // every snackbar text shown, in order
    QList<SeenSnack> seenSnacks; // the same with their backgrounds
    QTimer snackWatch;
    std::shared_ptr<RecordingUrlOpener> opener = std::make_shared<RecordingUrlOpener>();
    QStringList savedFiles; // the paths the save dialog was asked for, in order

    DemoShell()
    {
        demo.load();
        demo.install(app.backend());
        // No browser and no save dialog: links are recorded, files go to the test's folder.
        app.container().overrideWith<UrlOpener>(urlOpenerProvider, opener);
        app.container().overrideWith<SaveLocationPicker>(
            saveLocationPickerProvider,
            std::make_shared<SaveLocationPicker>([this](QWidget*, SaveLocationRequest r) {
                savedFiles << app.dir() + QLatin1Char('/') + r.suggestedName;
                auto answer = [](QString path) -> QCoro::Task<std::optional<QString>> {
                    co_return path;
                };
                return answer(savedFiles.last());
            }));
        // The update check follows the first frame at once instead of seconds later.
        gym = new GymApp(app.container(), nullptr, 0);
        window.resize(1280, 800);
        window.mount(gym);
        window.show();
        // A snackbar stays up for a second and more: looked at every few milliseconds, none
        // goes by unseen. Every host counts: a branch's own, a sheet's, the window's.
        snackWatch.setInterval(5);
        QObject::connect(&snackWatch, &QTimer::timeout, [this] { lookAtSnacks(); });
        snackWatch.start();
    }
    void lookAtSnacks()
    {
        for (OverlayHost* host : window.findChildren<OverlayHost*>()) {
            QWidget* snack = host->currentSnack();
            // Marked on the widget: a new snackbar may take a deleted one's address.
            if (!snack || !snack->isVisible() || snack->property("seenByWalk").toBool())
                continue;
            snack->setProperty("seenByWalk", true);
            const QString text = host->currentSnackText();
            snacks << text;
            seenSnacks << SeenSnack{text, snack->property("snackBackground").value<QColor>()};
        }
    }
    QString location() const { return gym->router() ? gym->router()->location() : QString(); }
    template <typename W> W* find(const char* name)
    {
        return window.findChild<W*>(QString::fromLatin1(name));
    }
    // Idle through several turns of the event loop with no new request.
    bool settle(int timeoutMs = 20000) { return app.settle(timeoutMs); }
    // The requests answered with anything but 2xx, as "METHOD path status".
    QStringList failures()
    {
        QStringList out;
        for (const standin::RecordedRequest& r : app.backend().requests())
            if (r.answeredStatus < 200 || r.answeredStatus > 299)
                out << QStringLiteral("%1 %2 %3")
                           .arg(r.method, r.decodedPath())
                           .arg(r.answeredStatus);
        return out;
    }
    // The error snackbars' texts, from the from-th snackbar seen on.
    QStringList errorSnacks(qsizetype from = 0) const
    {
        QStringList out;
        for (qsizetype i = from; i < seenSnacks.size(); ++i)
            if (seenSnacks.at(i).isError())
                out << seenSnacks.at(i).text;
        return out;
    }
    // The requests not answered 2xx from the from-th request on, as "METHOD path status".
    QStringList failuresSince(int from)
    {
        QStringList out;
        const QList<standin::RecordedRequest> all = app.backend().requests();
        for (qsizetype i = from; i < all.size(); ++i)
            if (all.at(i).answeredStatus < 200 || all.at(i).answeredStatus > 299)
                out << QStringLiteral("%1 %2 %3")
                           .arg(all.at(i).method, all.at(i).decodedPath())
                           .arg(all.at(i).answeredStatus);
        return out;
    }
    // The requests method sent to path from the from-th request on.
    QList<standin::RecordedRequest> sentSince(int from, const QString& method, const QString& path)
    {
        QList<standin::RecordedRequest> out;
        const QList<standin::RecordedRequest> all = app.backend().requests();
        for (qsizetype i = from; i < all.size(); ++i)
            if (all.at(i).method == method && all.at(i).decodedPath() == path)
                out << all.at(i);
        return out;
    }
    // What lies over the routed pages beside the sheets: pages opened over everything (a
    // wizard, a list), as shown now.
    QList<QWidget*> overlayPages() const
    {
        QList<QWidget*> out;
        for (OverlayHost* host : window.findChildren<OverlayHost*>()) {
            QWidget* layer = host->parentWidget();
            if (!layer)
                continue;
            for (QWidget* w : layer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                if (w->isVisible() && !qobject_cast<OverlayHost*>(w) &&
                    !qobject_cast<AppSheet*>(w) && w->objectName() != QLatin1String("snackBar") &&
                    !out.contains(w))
                    out << w;
        }
        return out;
    }
    int openSheets() const
    {
        int open = 0;
        for (AppSheet* sheet : window.findChildren<AppSheet*>())
            open += sheet->isVisible() ? 1 : 0;
        return open;
    }
    // Every sheet and dialog open is closed, the last first.
    bool closeSheets()
    {
        for (int round = 0; round < 10; ++round) {
            QList<AppSheet*> open;
            for (AppSheet* sheet : window.findChildren<AppSheet*>())
                if (sheet->isVisible())
                    open << sheet;
            if (open.isEmpty())
                return true;
            open.last()->close();
            waitUntil([&] { return !open.last() || !open.last()->isVisible(); }, 2000);
            finishAnimations(&window);
        }
        return false;
    }
    template <typename W> W* waitFor(const char* name = nullptr, int timeoutMs = 10000)
    {
        W* found = nullptr;
        waitUntil(
            [&] {
                for (W* w : window.findChildren<W*>(name ? QString::fromLatin1(name) : QString()))
                    if (w->isVisible()) {
                        found = w;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    void go(const QString& path)
    {
        gym->router()->go(path);
        settle();
    }
    // What a GET of path answers another demo account now, as the stand-in the window talks to
    // would answer it: the reads of other roles a write must show in.
    QJsonValue readAs(const QString& username, const QString& path) const
    {
        const standin::DemoAccount* account = demo.accountNamed(username);
        if (!account)
            return QJsonValue(QJsonValue::Undefined);
        standin::RecordedRequest request;
        request.method = QStringLiteral("GET");
        request.path = path;
        request.headers.insert(QStringLiteral("authorization"),
                               QStringLiteral("Bearer ") + account->accessToken());
        const standin::Reply reply = demo.answer(request);
        const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
        if (reply.status != 200)
            return QJsonValue(QJsonValue::Undefined);
        return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
    }
    // Signs username in through the login form; true once the workspace's home shows.
    bool signIn(const char* username, const QString& home)
    {
        if (!waitUntil([&] { return location() == QLatin1String("/login"); }))
            return false;
        const standin::DemoAccount* account = demo.accountNamed(QString::fromLatin1(username));
        if (!account)
            return false;
        QTest::keyClicks(find<QLineEdit>("usernameField"), QString::fromLatin1(username));
        QTest::keyClicks(find<QLineEdit>("passwordField"), account->password);
        QTest::mouseClick(find<QAbstractButton>("loginButton"), Qt::LeftButton);
        return waitUntil([&] { return location() == home; }, 10000);
    }
};

} // namespace testutil
