/*
 * Keeps a shimmer skeleton, an icon with a text, an error with a retry button and the caller's
 * content as pages of one stack, and shows one at a time. The constructor builds the pages up
 * front; after that the show calls go through setState, which switches the page and signals only a
 * real change. The retry button just emits retryRequested, which bind() turns into a refresh of
 * the read.
 */
#include "kit/loaded_area.h"

#include "core/theme/theme.h"
#include "core/theme/theme_metrics.h"
#include "kit/secondary_button.h"
#include "kit/shimmer.h"
#include "kit/styled_text.h"

#include <QVBoxLayout>

namespace {

// The trailing stretch takes the spare height, so the rows stay packed at the top however tall the
// area is.
QWidget* skeleton()
{
    auto* rows = new QWidget;
    auto* layout = new QVBoxLayout(rows);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppSpacing::md);
    for (int i = 0; i < 4; ++i)
        layout->addWidget(ShimmerBox::filling(56, AppRadius::md));
    layout->addStretch();
    return new ShimmerWrap(rows);
}

// Adds only the upper stretch: the caller adds the lower one after its own widgets, or they would
// sit at the bottom instead of the middle.
QVBoxLayout* centredColumn(QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(AppSpacing::xl, AppSpacing::xl, AppSpacing::xl, AppSpacing::xl);
    layout->setSpacing(AppSpacing::md);
    layout->addStretch();
    return layout;
}

QLabel* centredLabel(QWidget* parent, const QFont& font, const QColor& colour)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(font);
    StyledText::setTextColour(label, colour);
    return label;
}

} // namespace

LoadedArea::LoadedArea(QWidget* content, QWidget* parent)
    : QStackedWidget(parent)
    , m_content(content)
{
    m_loading = skeleton();
    m_loading->setObjectName(QStringLiteral("loadingState"));

    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("emptyState"));
    QVBoxLayout* empty = centredColumn(m_empty);
    m_emptyIcon = centredLabel(m_empty, AppTheme::font(40), AppColors::textHint);
    m_emptyText = centredLabel(m_empty, AppTheme::font(TextStyle::bodyLarge),
                               AppColors::textSecondary);
    m_emptyText->setObjectName(QStringLiteral("emptyText"));
    empty->addWidget(m_emptyIcon);
    empty->addWidget(m_emptyText);
    empty->addStretch();
    setEmptyText(QStringLiteral("Nessun elemento"));

    m_error = new QWidget;
    m_error->setObjectName(QStringLiteral("errorState"));
    QVBoxLayout* error = centredColumn(m_error);
    m_errorText = centredLabel(m_error, AppTheme::font(TextStyle::bodyLarge), AppColors::text);
    m_errorText->setObjectName(QStringLiteral("errorText"));
    auto* retry = new SecondaryButton(QStringLiteral("Riprova"),
                                      [this] { Q_EMIT retryRequested(); }, m_error);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setMinimumWidth(160);
    error->addWidget(m_errorText);
    error->addWidget(retry, 0, Qt::AlignHCenter);
    error->addStretch();

    addWidget(m_loading);
    addWidget(m_empty);
    addWidget(m_error);
    addWidget(m_content);
    // Set directly, not through setState: m_state already starts as loading, so there is no change
    // to signal.
    setCurrentWidget(m_loading);
}

void LoadedArea::setEmptyText(const QString& text, const QString& icon)
{
    m_emptyText->setText(text);
    m_emptyIcon->setText(icon);
    // A hidden label takes no room in the layout, so without an icon the text alone is centred.
    m_emptyIcon->setVisible(!icon.isEmpty());
}

void LoadedArea::showLoading() { setState(State::loading, m_loading); }
void LoadedArea::showEmpty() { setState(State::empty, m_empty); }
void LoadedArea::showContent() { setState(State::content, m_content); }

void LoadedArea::showError(const QString& message)
{
    m_errorText->setText(message.isEmpty() ? defaultErrorText() : message);
    setState(State::error, m_error);
}

void LoadedArea::setState(State state, QWidget* page)
{
    // The page is switched even when the state is the same, and before the signal, so a listener
    // finds the new page already current.
    setCurrentWidget(page);
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
