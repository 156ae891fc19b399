#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QLabel;

// What an area shows in place of a read that failed: the Italian error, centred, over
// "Riprova", which runs the page's retry. Never an empty state: the page keeps this until an
// answer replaces it.
class RetryState : public QWidget {
    Q_OBJECT
public:
    RetryState(std::function<void()> onRetry, const QColor& textColour, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;
    QLabel* label() const { return m_text; }
    QAbstractButton* retryButton() const { return m_retry; }

private:
    QLabel* m_text;
    QAbstractButton* m_retry;
};
