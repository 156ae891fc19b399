#pragma once

#include "features/chat/chat_page.h"
#include "features/chat/conversations_sheet.h"
#include "features/chat/new_chat_picker.h"
#include "features/live/intent_sheets.h"
#include "features/session/providers/auth_notifier.h"
#include "features/session/providers/session_providers.h"
#include "support/demo_page_fetch.h"
#include "support/demo_shell.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace testutil {

// One step of a walk over a demo workspace: from its start on, every request must answer 2xx
// and no error snackbar may show.
class WalkStep {
public:
    WalkStep(DemoShell& shell, QString name)
        : m_shell(shell)
        , m_name(std::move(name))
        , m_requests(shell.app.backend().count())
        , m_snacks(shell.seenSnacks.size())
    {
    }
    ~WalkStep() { check(); }
    WalkStep(const WalkStep&) = delete;
    WalkStep& operator=(const WalkStep&) = delete;

    int firstRequest() const { return m_requests; }
    // Settles, then checks; a step may check before it ends.
    void check()
    {
        m_shell.settle();
        m_shell.lookAtSnacks();
        EXPECT_EQ(m_shell.failuresSince(m_requests), QStringList())
            << m_name.toStdString() << ": requests not answered 2xx";
        EXPECT_EQ(m_shell.errorSnacks(m_snacks), QStringList())
            << m_name.toStdString() << ": error snackbars";
        m_requests = m_shell.app.backend().count();
        m_snacks = m_shell.seenSnacks.size();
    }
    // The requests method sent to path since the step began.
    int sent(const char* method, const QString& path) const
    {
        return int(m_shell.sentSince(m_requests, QString::fromLatin1(method), path).size());
    }

private:
    DemoShell& m_shell;
    QString m_name;
    int m_requests;
    qsizetype m_snacks;
};

// The child of root named name that is shown; nullptr when none is.
template <typename W> W* visibleChild(QWidget* root, const char* name)
{
    if (!root)
        return nullptr;
    for (W* w : root->findChildren<W*>(QString::fromLatin1(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

// Signs the account out and the next one in, in the same window against the same stand-in, so
// that what one role wrote is what the next one reads.
inline bool walkSwitchTo(DemoShell& s, const char* username, const QString& home)
{
    run(s.app.container().read(authProvider)->logout());
    return s.signIn(username, home) && s.settle();
}

// Types text as key presses, accented letters too (QTest's own key clicks take ASCII only).
inline void walkKeys(QWidget* field, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

// Types text into a field, replacing what it held.
inline void walkType(QLineEdit* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    walkKeys(field, text);
}

inline void walkType(QPlainTextEdit* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    walkKeys(field, text);
}

// A click where the user clicks: the window finds the widget under the pointer, so a sheet
// still sliding in is first run to its place.
inline void walkClick(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    finishAnimations(widget->window());
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// The feedback sheet open over the page: a note sent, the sheet closed with a thanks.
inline void walkSendFeedback(DemoShell& s)
{
    WalkStep step(s, QStringLiteral("Invia feedback"));
    QWidget* sheet = s.waitFor<QWidget>("feedbackSheet");
    ASSERT_NE(sheet, nullptr);
    walkType(sheet->findChild<QPlainTextEdit*>(QStringLiteral("feedbackField")),
             QStringLiteral("Il calendario è chiarissimo, grazie!"));
    walkClick(sheet->findChild<QWidget*>(QStringLiteral("feedbackSendButton")));
    ASSERT_TRUE(waitUntil([&] {
        return step.sent("POST", QStringLiteral("/api/feedback")) == 1 &&
               !s.waitFor<QWidget>("feedbackSheet", 0);
    }));
}

// The conversations list open now: its new-chat picker lists friends, and each conversation
// opens with its messages; each is closed again.
inline void walkConversations(DemoShell& s)
{
    WalkStep step(s, QStringLiteral("conversazioni"));
    auto* page = s.waitFor<ConversationsPage>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    ASSERT_EQ(page->areaState(), QStringLiteral("list")) << page->emptyText().toStdString();
    walkClick(page->newChatButton());
    auto* picker = s.waitFor<NewChatSheet>();
    ASSERT_NE(picker, nullptr);
    EXPECT_GT(picker->model()->rowCount(), 0) << "no friend to write to";
    EXPECT_TRUE(s.closeSheets());
    step.check();

    // Every conversation of the list opens with its messages.
    QListView* list = page->listView();
    const int rows = list->model()->rowCount();
    ASSERT_GT(rows, 0);
    for (int row = 0; row < rows; ++row) {
        list->scrollTo(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(row, 0)).center());
        auto* chat = s.waitFor<ChatPage>();
        ASSERT_NE(chat, nullptr) << row;
        EXPECT_TRUE(waitUntil([&] { return chat->areaState() != QLatin1String("spinner"); }));
        EXPECT_EQ(chat->areaState(), QStringLiteral("list")) << row;
        step.check();
        QPointer<ChatPage> open = chat;
        walkClick(visibleChild<QWidget>(chat, "chatBack"));
        EXPECT_TRUE(waitUntil([&] { return !open; }));
        ASSERT_TRUE(
            waitUntil([&] { return !page->isLoading() && list->model()->rowCount() == rows; }));
    }
}

// The conversations list opened as the messages button of the workspace opens it (in a wide
// window some workspaces show that button in their narrow bar only), walked, then closed.
inline void walkOpenConversations(DemoShell& s, QWidget* context)
{
    ASSERT_NE(context, nullptr);
    const QList<QWidget*> before = s.overlayPages();
    s.app.container().read(intentSheetsProvider)->conversations(context);
    walkConversations(s);
    EXPECT_TRUE(s.closeSheets());
    for (QWidget* w : s.overlayPages())
        if (!before.contains(w))
            delete w;
}

// A row low in a sheet or a page is scrolled to first, as the user would before tapping it: the
// sheet's own bar steps until the row's middle lies inside the sheet's panel.
inline void walkScrollTo(QWidget* widget)
{
    for (QWidget* p = widget->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p))
            area->ensureWidgetVisible(widget);
        auto* bar =
            p->findChild<QScrollBar*>(QStringLiteral("sheetScrollBar"), Qt::FindDirectChildrenOnly);
        if (!bar)
            continue;
        const auto inside = [&] {
            return p->rect().contains(widget->mapTo(p, widget->rect().center()));
        };
        for (int step = 0; step < 100 && !inside() && bar->value() < bar->maximum(); ++step)
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCoreApplication::sendPostedEvents();
    }
}

// A click that sends the browser to a page of the stand-in: the address opened answers an
// Italian HTML page under heading, as a browser would be handed it.
inline void walkOpenPage(DemoShell& s, QWidget* widget, const QString& heading)
{
    WalkStep step(s, heading);
    const qsizetype before = s.opener->opened.size();
    ASSERT_NE(widget, nullptr) << heading.toStdString();
    walkScrollTo(widget);
    walkClick(widget);
    ASSERT_TRUE(waitUntil([&] { return s.opener->opened.size() > before; }))
        << heading.toStdString();
    const QUrl url = s.opener->opened.last();
    EXPECT_TRUE(url.toString().startsWith(s.app.backend().baseUrl() + QLatin1Char('/')))
        << url.toString().toStdString();
    const DemoPage page = fetchDemoPage(url);
    EXPECT_EQ(page.status, 200) << url.toString().toStdString();
    EXPECT_TRUE(page.contentType.startsWith("text/html")) << page.contentType.toStdString();
    EXPECT_TRUE(page.text.contains(QStringLiteral("<html lang=\"it\">")));
    EXPECT_TRUE(page.text.contains(QStringLiteral("<h1>") + heading + QStringLiteral("</h1>")))
        << url.toString().toStdString();
}

} // namespace testutil
