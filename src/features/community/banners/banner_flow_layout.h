/*
 * A layout whose height follows from its width: the minimum size, also given as the size hint,
 * covers just the largest single item, and the height of the wrapped lines comes from
 * heightForWidth.
 */
#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right, wrapping onto as many lines as needed.
class BannerFlowLayout : public QLayout {
public:
    explicit BannerFlowLayout(QWidget* parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~BannerFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect& rect) override;

private:
    // Returns the height used, margins included; items are moved only when apply is true.
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_h;
    int m_v;
};
