#pragma once

#include "support/demo_shell.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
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
        EXPECT_EQ(m_shell.failuresSince(m_requests), QStringList()) << m_name.toStdString() << ": requests not answered 2xx";
        EXPECT_EQ(m_shell.errorSnacks(m_snacks), QStringList()) << m_name.toStdString() << ": error snackbars";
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
    ASSERT_TRUE(waitUntil([&] { return step.sent("POST", QStringLiteral("/api/feedback")) == 1 && !s.waitFor<QWidget>("feedbackSheet", 0); }));
}

} // namespace testutil
