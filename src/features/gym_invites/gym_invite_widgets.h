#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QLayout;
class QVBoxLayout;

namespace gyminvite {

// A flat text button in a colour (greyed when disabled).
QPushButton* textButton(const QString& text, const QColor& color, const char* name, QWidget* parent);
// Empties a layout, its widgets deleted later.
void clearLayout(QLayout* layout);
// The avatar: the picture when there is one, else the first letter of name ("?" when empty).
QWidget* avatar(const QString& pictureUrl, const QString& name, qreal radius, QWidget* parent = nullptr);
// Shows what a rebuild of a shown view added (widgets put in a nested layout before it joined
// the view stay hidden otherwise), so the sheet sizes itself on the new content.
void revealBuilt(QWidget* root);
// The window's width of widget (its own when it has no window yet).
int windowWidth(QWidget* widget);

// A rounded box painted with a fill and a border; with a tap it reacts to a click while
// enabled (a disabled box is drawn at half opacity).
class InviteBox : public QWidget {
    Q_OBJECT
public:
    InviteBox(QColor fill, QColor border, qreal radius, QWidget* parent = nullptr);
    void setTap(std::function<void()> tap);
    bool hasTap() const { return bool(m_tap); }
    // A tap as the user makes it; nothing when disabled or without a tap.
    void tap();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(class QMouseEvent* e) override;

private:
    QColor m_fill;
    QColor m_border;
    qreal m_radius;
    std::function<void()> m_tap;
};

// A row of a payment way: the glyph in a tinted square, title above subtitle, the end mark
// (a chevron, or a small spinner while busy); enabled rows are bordered in the primary colour.
InviteBox* paymentTile(const QString& glyph, const QString& title, const QString& subtitle,
                       const QColor& subtitleColor, bool enabled, bool spinner, std::function<void()> tap,
                       QWidget* parent = nullptr);

} // namespace gyminvite
