/*
 * Builds real Qt widgets under the installed Italian translation and compares the texts they show.
 * The fixture saves the default locale, installs the translator before each test body and undoes
 * both afterwards, so widgets have to be created inside the test to pick up the Italian texts.
 * Dialog buttons, the calendar, the file picker's dialog and a text field's context menu are
 * covered in turn.
 */
#include "core/platform/italian_locale.h"

#include "core/platform/file_picker.h"
#include "support/wait.h"
#include "support/window_shots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QTranslator>
#include <gtest/gtest.h>

using testutil::waitUntil;

namespace {

// The application as main() sets it up, put back as it was at the end of the test.
class ItalianLocaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A default-constructed QLocale copies the current default, so it has to be taken before
        // the installation can change it.
        m_before = QLocale();
        m_translator = installItalianLocale(*qApp);
        ASSERT_NE(m_translator, nullptr)
            << "Qt's Italian translations (qt6-translations-l10n) are missing";
    }
    void TearDown() override
    {
        // Null when the assertion in SetUp failed: googletest then skips the test body but still
        // runs TearDown.
        if (m_translator) {
            QCoreApplication::removeTranslator(m_translator);
            // The fixture owns the translator, so it is deleted here once the application no
            // longer uses it.
            delete m_translator;
        }
        QLocale::setDefault(m_before);
    }

private:
    QLocale m_before;
    QTranslator* m_translator = nullptr;
};

// Collects the raw texts of all labels and then all buttons below root, at any depth and whether
// visible or not. Mnemonic ampersands stay in, so callers must compare with "&Apri", not "Apri".
QStringList italianLocaleTexts(QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        out << l->text();
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        out << b->text();
    return out;
}

} // namespace

TEST_F(ItalianLocaleTest, StandardButtonsReadItalian)
{
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save |
                         QDialogButtonBox::Close);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annulla"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("Salva"));
    EXPECT_EQ(box.button(QDialogButtonBox::Close)->text(), QStringLiteral("Chiudi"));
}

// The month and the day names of the calendar come from the default locale.
TEST_F(ItalianLocaleTest, TheCalendarNamesItalianMonthsAndDays)
{
    QCalendarWidget calendar;
    calendar.setSelectedDate(QDate(2026, 12, 17));
    calendar.resize(400, 300);
    calendar.show();
    QToolButton* month =
        calendar.findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("dicembre"));
    auto* view = calendar.findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
    ASSERT_NE(view, nullptr);
    // Row 0 of the calendar's model holds the day names. Reading it from left to right checks the
    // language and the Monday start together: a week starting on Sunday would put "dom" first.
    QStringList header;
    // Column 0 holds the week numbers.
    for (int c = 1; c <= 7; ++c)
        header << view->model()->data(view->model()->index(0, c), Qt::DisplayRole).toString();
    EXPECT_EQ(header, (QStringList{"lun", "mar", "mer", "gio", "ven", "sab", "dom"}));
    EXPECT_EQ(calendar.firstDayOfWeek(), Qt::Monday);
    testutil::shotWhenAsked(calendar, "SCREEN_LANGUAGE_SHOTS", "calendar.png");
}

// The dialog the file picker opens, as the user sees it.
TEST_F(ItalianLocaleTest, TheFilePickersDialogReadsItalian)
{
    FilePicker picker;
    // The task is held rather than awaited, because it cannot finish while the dialog is open and
    // the test has to inspect that dialog first.
    std::optional<QCoro::Task<std::optional<PickedMedia>>> pick;
    pick.emplace(picker.openFile(QStringLiteral("Importa clienti"), {QStringLiteral("csv")}));
    QFileDialog* dialog = nullptr;
    // The picker hands out no pointer to its dialog, so it is looked up among the visible
    // top-level widgets until one appears.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible())
                dialog = d;
        return dialog != nullptr;
    }));
    const QStringList texts = italianLocaleTexts(dialog);
    // QStringList::contains matches whole entries, so these must be the exact English source
    // texts, colons and ampersands included.
    for (const char* english : {"Look in:", "File &name:", "Files of type:", "&Open", "Cancel"})
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english;
    EXPECT_TRUE(texts.contains(QStringLiteral("Cerca in:"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("&Nome del file:")))
        << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("File di tipo:"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("&Apri"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Annulla"))) << texts.join(" | ").toStdString();
    testutil::shotWhenAsked(*dialog, "SCREEN_LANGUAGE_SHOTS", "file_dialog.png");
    // Rejecting the dialog lets the pending pick end; waiting for it keeps the coroutine from
    // still being suspended when pick and picker are destroyed.
    dialog->reject();
    ASSERT_TRUE(waitUntil([&] { return pick->isReady(); }));
}

// The menu a right click on a text field opens.
TEST_F(ItalianLocaleTest, ATextFieldsContextMenuReadsItalian)
{
    QLineEdit edit;
    edit.setText(QStringLiteral("Giulia"));
    // The caller owns the menu that createStandardContextMenu returns.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    // An action's text may carry its shortcut after a tab, so only the part before it is kept:
    // "&Copia\tCtrl+C" gives "&Copia".
    QStringList actions;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            actions << a->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(actions.contains(QStringLiteral("&Copia"))) << actions.join(" | ").toStdString();
    EXPECT_TRUE(actions.contains(QStringLiteral("&Incolla"))) << actions.join(" | ").toStdString();
    EXPECT_FALSE(actions.contains(QStringLiteral("&Copy")));
}
