#include "kit/page_scaffold.h"

#include "core/theme/theme.h"
#include "core/theme/theme_metrics.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The page's layouts for the options, with column in its cell.
void placeColumn(QWidget* page, QWidget* column, const CenteredScrollOptions& options)
{
    column->setMaximumWidth(options.maxWidth);
    if (options.vertical == CenteredScrollOptions::Vertical::fill) {
        // A box lays a narrower widget out in the middle of its cell.
        auto* outer = new QHBoxLayout(page);
        outer->setContentsMargins(options.margins);
        outer->addWidget(column);
    } else {
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(column, 1);
        row->addStretch();
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(options.margins);
        if (options.vertical == CenteredScrollOptions::Vertical::centre)
            pageLayout->addStretch();
        pageLayout->addLayout(row);
        pageLayout->addStretch();
    }
}

} // namespace

QScrollArea* makePlainScroll(QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Transparent by the application's sheet (AppTheme::styleSheet): a sheet of its own would
    // restyle the whole page below it each time the scroll or one of its parents is reparented.
    scroll->setProperty("centeredScroll", true);
    return scroll;
}

QScrollArea* makeCenteredScroll(QWidget* column, const CenteredScrollOptions& options, QWidget* parent)
{
    auto* page = new QWidget;
    placeColumn(page, column, options);
    QScrollArea* scroll = makePlainScroll(parent);
    scroll->setWidget(page);
    page->setAutoFillBackground(false); // setWidget turns it on; the page paints the colour
    return scroll;
}

QScrollArea* makeCenteredScroll(const std::function<QWidget*(QWidget* page)>& build,
                                const CenteredScrollOptions& options, QWidget* parent)
{
    QScrollArea* scroll = makePlainScroll(parent);
    // Placed while empty: setWidget styles the page again and measures it, both cheap so.
    auto* page = new QWidget;
    scroll->setWidget(page);
    page->setAutoFillBackground(false); // setWidget turns it on; the page paints the colour
    placeColumn(page, build(page), options);
    return scroll;
}

PageScaffold::PageScaffold(const QString& title, QWidget* parent, CenteredScrollOptions options)
    : QWidget(parent)
{
    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("pageHeader"));
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(AppSpacing::md, AppSpacing::sm, AppSpacing::md, AppSpacing::sm);
    header->setSpacing(AppSpacing::sm);
    auto* back = new QToolButton(m_header);
    back->setObjectName(QStringLiteral("backButton"));
    back->setAutoRaise(true);
    back->setText(QStringLiteral("←"));
    back->setFont(AppTheme::font(22, 500));
    back->setCursor(Qt::PointingHandCursor);
    back->setToolTip(QStringLiteral("Indietro"));
    back->hide();
    connect(back, &QToolButton::clicked, this, &PageScaffold::backRequested);
    m_back = back;
    m_title = new QLabel(title, m_header);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setFont(AppTheme::appBarTitleFont());
    header->addWidget(back);
    header->addWidget(m_title, 1);
    m_actions = new QHBoxLayout;
    m_actions->setSpacing(AppSpacing::xs);
    header->addLayout(m_actions);

    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("pageColumn"));
    m_body = new QVBoxLayout(m_column);
    m_body->setContentsMargins(0, AppSpacing::md, 0, AppSpacing::lg);
    m_body->setSpacing(AppSpacing::lg);
    m_scroll = makeCenteredScroll(m_column, options);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_header);
    layout->addWidget(m_scroll, 1);
    updateHeader();
}

void PageScaffold::setTitle(const QString& title)
{
    m_title->setText(title);
    updateHeader();
}

void PageScaffold::setBackVisible(bool visible)
{
    m_back->setVisible(visible);
    updateHeader();
}

void PageScaffold::addAction(QWidget* action)
{
    action->setParent(m_header);
    m_actions->addWidget(action);
    updateHeader();
}

void PageScaffold::updateHeader()
{
    m_header->setVisible(!m_title->text().isEmpty() || !m_back->isHidden() ||
                         m_actions->count() > 0);
}
