#include "core/platform/italian_locale.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QTranslator* installItalianLocale(QCoreApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
    // qtbase holds every text of the widgets the client shows; the catalogue "qt_it" would also
    // open the translations of modules the client does not use.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_it"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        qDebug().noquote() << "[Locale] Qt's Italian translations are not installed";
        delete translator;
        return nullptr;
    }
    QCoreApplication::installTranslator(translator);
    return translator;
}
