#pragma once

#include <QFont>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QPainter;

// A client's round avatar: the picture from the network, cover-fitted and clipped to a circle,
// or the initials circle (no picture, or one that failed to load). A picture still loading
// repaints view when it arrives.
class NutritionistAvatarPainter {
public:
    explicit NutritionistAvatarPainter(QAbstractItemView* view);
    void paint(QPainter* p, const QRectF& box, const QString& name, const QString& url) const;
    static void paintInitials(QPainter* p, const QRectF& box, const QString& name);

private:
    QPointer<QAbstractItemView> m_view;
    mutable QSet<QString> m_failed;
    mutable QSet<QString> m_asked;
};

// Paints one client row: avatar, name, status badge, weight, the chat button at the right end.
class NutritionistClientDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 68;
    static constexpr int kGap = 6;
    explicit NutritionistClientDelegate(QAbstractItemView* view);

    // The chat button of the row drawn in rowRect.
    static QRect chatButtonRect(const QRect& rowRect);

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    NutritionistAvatarPainter m_avatar;
    QFont m_nameFont;
    QFont m_badgeFont;
    QFont m_weightFont;
};

// Paints one avatar of the collapsed list; the selected client's ringed in the primary colour.
class NutritionistAvatarDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCell = 52;
    explicit NutritionistAvatarDelegate(QAbstractItemView* view);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    NutritionistAvatarPainter m_avatar;
};
