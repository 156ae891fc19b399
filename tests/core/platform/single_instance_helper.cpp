// Another start of the program, as the single-instance tests need one:
//   helper <name> start [links...]   hands the links to the running instance and exits 0; when
//                                    none runs, becomes it and exits 3 at once
//   helper <name> serve              becomes the running instance, prints "ready", then prints
//                                    "link <link>" for every link handed to it until killed
#include "core/platform/single_instance.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 64;
    SingleInstance instance(args.at(1));
    const QString mode = args.at(2);
    if (mode == QLatin1String("start")) {
        if (instance.becomePrimary())
            return 3;
        return instance.handOver(args.mid(3)) ? 0 : 4;
    }
    if (mode != QLatin1String("serve") || !instance.becomePrimary())
        return 5;
    QObject::connect(&instance, &SingleInstance::linkReceived, &app, [](const QString& link) {
        std::printf("link %s\n", link.toUtf8().constData());
        std::fflush(stdout);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
