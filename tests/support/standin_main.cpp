/*
 * Runs two loopback servers in one Qt process, an HTTP backend and a realtime websocket endpoint,
 * until the process is stopped. Options are checked first, then the demo data is loaded, both
 * servers start listening, and their addresses are written to the client's INI file if one was
 * named. One catch-all handler answers the HTTP requests, either from route files (plain mode) or
 * through the demo object, which is also attached to both servers. Exit code 2 means a bad port
 * option; 1 means that loading, listening or writing the settings failed.
 */
#include "support/demo_backend.h"
#include "support/standin_backend.h"
#include "support/standin_realtime.h"
#include "support/test_paths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonObject>
#include <QSettings>
#include <cstdio>
#include <exception>

// The stand-in backend with the demo data, for running the client by hand.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvanta_standin"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in backend serving the demo data."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0: any free one)."),
                                        QStringLiteral("N"), QStringLiteral("8765"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Demo data folder."),
                                        QStringLiteral("DIR"),
                                        testpaths::sourceDir() + QStringLiteral("/demo"));
    const QCommandLineOption settingsOption(
        QStringLiteral("settings"),
        QStringLiteral("INI file of the client: api/base_url, updates/feed_folder_url and "
                       "hosted_db/* are set to this server and its realtime endpoint."),
        QStringLiteral("FILE"));
    const QCommandLineOption realtimePortOption(
        QStringLiteral("realtime-port"),
        QStringLiteral("Port of the realtime endpoint on 127.0.0.1 (0: any free one)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption plainOption(
        QStringLiteral("plain"),
        QStringLiteral("Answer from the data folder's route files only, for any token, without "
                       "the demo's own handling of writes (the benchmarks' backend)."));
    parser.addOptions({portOption, dataOption, settingsOption, realtimePortOption, plainOption});
    // process() ends the program itself on --help or an unknown option, so the code below runs
    // only with options that parsed. The values are still plain text and are checked next.
    parser.process(app);

    // The flag serves both port options in turn. toUInt clears it for text such as "abc" or "-1",
    // while 65536 parses and is caught by the range check, so the casts to quint16 further down
    // lose nothing. 0 passes and asks for a free port.
    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "invalid --port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    const uint realtimePort = parser.value(realtimePortOption).toUInt(&portOk);
    if (!portOk || realtimePort > 65535) {
        std::fprintf(stderr, "invalid --realtime-port: %s\n",
                     qPrintable(parser.value(realtimePortOption)));
        return 2;
    }

    const bool plain = parser.isSet(plainOption);
    standin::DemoBackend demo(parser.value(dataOption));
    // In plain mode the demo object exists but is never loaded or attached; the route files are
    // then the source of answers.
    if (!plain) {
        try {
            demo.load();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot load the demo data: %s\n", e.what());
            return 1;
        }
    }

    standin::StandInBackend server;
    if (plain) {
        server.on(QStringLiteral("*"), QStringLiteral("*"),
                  [dir = parser.value(dataOption)](const standin::RecordedRequest& request) {
                      if (request.method == QLatin1String("GET") &&
                          request.decodedPath() == QLatin1String("/health"))
                          return standin::Reply::json(
                              QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
                      if (auto file = standin::demoRouteFile(dir, QStringLiteral("common"), request))
                          return *file;
                      return standin::Reply::json(
                          QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not Found")}}, 404);
                  });
    } else {
        // Each request with the status it was answered, so a run by hand shows what went unserved.
        server.on(QStringLiteral("*"), QStringLiteral("*"),
                  [demo](const standin::RecordedRequest& request) {
                      const standin::Reply reply = demo.answer(request);
                      std::fprintf(stderr, "%s %s %d\n", qPrintable(request.method),
                                   qPrintable(request.path), reply.status);
                      return reply;
                  });
    }
    if (!server.start(quint16(port))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // Any access token is accepted: the demo only needs the client key to match.
    standin::StandinRealtime realtime(QStringLiteral("demo-client-key"));
    // The default realtime port is 0, so the real number exists only after this call succeeds.
    // projectUrl() is read after this point for that reason.
    if (!realtime.start(quint16(realtimePort))) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%u for realtime\n", realtimePort);
        return 1;
    }
    // A message sent reaches the other person live, on either channel his client listens to.
    if (!plain) {
        demo.attachServer(server);
        demo.attachRealtime(realtime);
    }
    QObject::connect(&realtime, &standin::StandinRealtime::joined, &app,
                     [](const standin::RealtimeJoin& j) {
                         std::fprintf(stderr, "realtime join %s\n", qPrintable(j.topic));
                     });

    // Written only once both servers listen: a realtime URL taken earlier would carry port 0.
    // Other keys already in the INI file are kept.
    if (parser.isSet(settingsOption)) {
        QSettings settings(parser.value(settingsOption), QSettings::IniFormat);
        settings.setValue(QStringLiteral("api/base_url"), server.baseUrl());
        settings.setValue(QStringLiteral("hosted_db/url"), realtime.projectUrl());
        settings.setValue(QStringLiteral("hosted_db/client_key"), realtime.apiKey());
        // The update feed is one of the demo's files (it offers nothing).
        settings.setValue(QStringLiteral("updates/feed_folder_url"),
                          server.baseUrl() + QStringLiteral("/updates/win"));
        // Without sync() QSettings would write at some later time, and status() could not yet
        // report a file that cannot be written.
        settings.sync();
        if (settings.status() != QSettings::NoError) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(parser.value(settingsOption)));
            return 1;
        }
    }

    std::printf("standin listening on %s\n", qPrintable(server.baseUrl()));
    std::printf("realtime endpoint on %s\n", qPrintable(realtime.projectUrl()));
    // Standard output is usually block-buffered when it goes to a pipe. Without the flush, a
    // script waiting for these lines might not see them while exec() runs.
    std::fflush(stdout);
    return app.exec();
}
