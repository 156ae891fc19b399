/*
 * Builds a column of a message label over a retry button. The callback moves into the button,
 * which runs it on a click. The message lives in the label alone: setText writes it there and text
 * reads it back, so there is no second copy to keep in step.
 */
#include "kit/retry_state.h"

#include "core/theme/theme.h"
#include "core/theme/theme_metrics.h"
#include "kit/secondary_button.h"
#include "kit/styled_text.h"

#include <QLabel>
#include <QVBoxLayout>

RetryState::RetryState(std::function<void()> onRetry, const QColor& textColour, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("retryState"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(AppSpacing::xl, AppSpacing::xl, AppSpacing::xl, AppSpacing::xl);
    column->setSpacing(AppSpacing::md);
    // Shares the spare height with the stretch at the end, which keeps the label and button in the
    // middle.
    column->addStretch();
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("retryStateText"));
    // The reason may be the server's own sentence: shown as text, never as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    // A long reason breaks into lines instead of widening the page.
    m_text->setWordWrap(true);
    m_text->setFont(AppTheme::font(TextStyle::bodyLarge));
    StyledText::setTextColour(m_text, textColour);
    auto* retry = new SecondaryButton(QStringLiteral("Riprova"), std::move(onRetry), this);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setMinimumWidth(160);
    m_retry = retry;
    column->addWidget(m_text);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    column->addStretch();
}

void RetryState::setText(const QString& text)
{
    m_text->setText(text);
}

QString RetryState::text() const
{
    return m_text->text();
}
