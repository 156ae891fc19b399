#pragma once

#include "workspaces/nutritionist/planner/nutritionist_food_catalogue.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

// How one catalogue chip is drawn.
struct PlannerChipLook {
    bool showPin = false;
    bool pinned = false;
    bool dragging = false; // the copy under the pointer
    bool faded = false;    // the chip left behind while its copy is dragged
};

namespace plannerchip {
constexpr int kWidth = 158;
constexpr int kHeight = 48;
constexpr int kGap = 4;
void paint(QPainter& p, const QRect& r, const PlannerFoodItem& food, const PlannerChipLook& look);
// The pin's tap area inside a chip of rect r.
QRect pinRect(const QRect& r);
QPixmap ghost(const PlannerFoodItem& food, qreal dpr);
} // namespace plannerchip

// The visible catalogue: one row per food, in the order the rules give.
class NutritionistFoodListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { FoodRole = Qt::UserRole + 1, LookRole };
    using QAbstractListModel::QAbstractListModel;

    void setFoods(QList<PlannerFoodItem> foods, QSet<QString> pinned, bool hasScope);
    void setDraggingId(const QString& id);
    const QList<PlannerFoodItem>& foods() const { return m_foods; }
    PlannerChipLook lookOf(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<PlannerFoodItem> m_foods;
    QSet<QString> m_pinned;
    bool m_hasScope = false;
    QString m_draggingId;
};

class NutritionistFoodChipDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The list of chips; a tap on a chip's pin asks to toggle it, a tap elsewhere does nothing.
class NutritionistFoodListView : public QListView {
    Q_OBJECT
public:
    explicit NutritionistFoodListView(NutritionistFoodListModel* model, QWidget* parent = nullptr);
    NutritionistFoodListModel* foodModel() const { return m_model; }
    // The chip of a food in viewport coordinates (empty when not listed).
    QRect chipRect(const QString& foodId) const;

signals:
    void pinTapped(const QString& foodId);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    NutritionistFoodListModel* m_model;
};
