#pragma once

#include <QColor>
#include <QLayout>
#include <QList>
#include <QString>

#include <exception>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Small builders the trainer's settings, plans, statement and profile share.
namespace trainerui {
// Items left to right, wrapping onto new rows, with one gap both ways.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent, int gap = 8);
    ~FlowLayout() override;
    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply) const;
    QList<QLayoutItem*> m_items;
    int m_gap;
};

QPushButton* filledButton(const QString& text, const QColor& bg, const QColor& fg, QWidget* parent);
QPushButton* outlinedButton(const QString& text, const QColor& fg, QWidget* parent);
QPushButton* textButton(const QString& text, const QColor& fg, QWidget* parent);
QLineEdit* field(const QString& hint, QWidget* parent);
// A card on the surface colour with a faint border, named for its style sheet.
void styleCard(QWidget* w, const QString& objectName, const QColor& border);
// The title upper-cased, grey, semi-bold with letter spacing.
QLabel* sectionHeader(const QString& title, QWidget* parent);
// A snackbar of 4 s on the window's overlay.
void snack(QWidget* context, const QString& text, const QColor& background);
void snackError(QWidget* context, const QString& text);
void snackSuccess(QWidget* context, const QString& text);
// The failure in Italian, by its kind (the technical text goes to the log).
QString errorText(std::exception_ptr error);
} // namespace trainerui
