#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

class ProviderContainer;
class PrimaryButton;
class QAbstractButton;
class QLabel;
class QPlainTextEdit;

// The sheet in which a signed-in user sends a bug report, an idea or a question.
class FeedbackSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 5000;
    static constexpr int kSnackMs = 4000;

    explicit FeedbackSheet(ProviderContainer& container, QWidget* parent = nullptr);

    // "bug", "suggestion" or "question".
    QString kind() const { return m_kind; }
    // Ignored while sending.
    void selectKind(const QString& kind);
    bool isSending() const { return m_sending; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> submit();
    void setSending(bool sending);
    void limitLength();

    ProviderContainer& m_container;
    QString m_kind = QStringLiteral("bug");
    bool m_sending = false;
    QList<QAbstractButton*> m_chips;
    QPlainTextEdit* m_field;
    QLabel* m_counter;
    PrimaryButton* m_send;
};

// Opens the feedback sheet over context's window; ends when it closes.
QCoro::Task<> showFeedbackSheet(QWidget* context, ProviderContainer& container);
