#pragma once

#include <QLabel>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

// How a page's column sits in its scroll.
struct CenteredScrollOptions {
    int maxWidth = 400;
    QMargins margins{32, 0, 32, 0};
    enum class Vertical {
        fill,  // the column takes the page's height (its own layout places its content)
        top,   // at the top, the rest left empty
        centre // centred while it fits
    };
    Vertical vertical = Vertical::top;
};

// A vertical scroll with no frame and no horizontal bar, the colour under it showing through
// (by the application's style sheet); its widget fills its width.
QScrollArea* makePlainScroll(QWidget* parent);
// A scroll holding column centred at most maxWidth wide; no frame, no horizontal bar, the page
// colour showing through. parent: where the scroll stays (made there, it is not styled again
// when placed).
QScrollArea* makeCenteredScroll(QWidget* column, const CenteredScrollOptions& options = {},
                                QWidget* parent = nullptr);
// The same, with the column made by build inside the scroll's page, its final parent: a column
// made apart is styled again, with everything in it, when placed in the page and again when the
// page goes into the scroll.
QScrollArea* makeCenteredScroll(const std::function<QWidget*(QWidget* page)>& build,
                                const CenteredScrollOptions& options, QWidget* parent);

// A page: a header row (back, title, actions; hidden while empty) over a centred scrolled body.
class PageScaffold : public QWidget {
    Q_OBJECT
public:
    explicit PageScaffold(const QString& title = QString(), QWidget* parent = nullptr,
                          CenteredScrollOptions options = {});

    // The body's column: add the page's sections here.
    QVBoxLayout* body() const { return m_body; }
    QWidget* column() const { return m_column; }
    QScrollArea* scroll() const { return m_scroll; }
    QLabel* titleLabel() const { return m_title; }

    void setTitle(const QString& title);
    // Shows the back button ("backButton"); backRequested when pressed.
    void setBackVisible(bool visible);
    // Adds an action at the header's right end.
    void addAction(QWidget* action);

Q_SIGNALS:
    void backRequested();

private:
    void updateHeader();

    QWidget* m_header;
    QWidget* m_back;
    QLabel* m_title;
    QHBoxLayout* m_actions;
    QWidget* m_column;
    QVBoxLayout* m_body;
    QScrollArea* m_scroll;
};
