#pragma once

class QCoreApplication;
class QTranslator;

// Qt's own texts in Italian: the file dialogs, the calendar, the standard buttons, the colour and
// input dialogs and the context menus of text fields (Qt's Italian translations, installed with
// the application), and the Italian locale as the default for the dates and day names Qt draws.
// Our own texts are Italian already. Returns the installed translator (app's child), nullptr
// when Qt's translations are missing: Qt's texts then stay English and nothing else changes.
QTranslator* installItalianLocale(QCoreApplication& app);
