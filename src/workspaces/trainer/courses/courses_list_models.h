#pragma once

#include "workspaces/trainer/courses/course_rules.h"

#include <QAbstractListModel>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>

// The grouped course list of one tab: a header row per type, then its cards.
class CourseListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { headerRole = Qt::UserRole + 1, courseRole, selectedRole, heightRole };
    explicit CourseListModel(QObject* parent = nullptr);

    void setCourses(const QList<QJsonObject>& courses, bool ownTab);
    void setSelectedId(const QString& id);
    // The rows' width: a card too narrow for its buttons on one row is taller.
    void setRowWidth(int width);
    bool ownTab() const { return m_own; }
    bool isHeader(int row) const;
    QJsonObject courseAt(int row) const;
    // What a row shows: a header's "YOGA (3)", or a card's texts in paint order (name,
    // schedule line, "CONDIVISO" when shared, description, meta tags, buttons).
    QStringList textsAt(int row) const;
    const courses::CourseType& headerTypeAt(int row) const;
    QStringList headers() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void measure();

    QList<courses::CourseRow> m_rows;
    // Each row's height, worked out once per list: the view asks for every row's size.
    QList<int> m_heights;
    QString m_selected;
    bool m_own = true;
    int m_rowWidth = 0;
};

// Paints the headers and the cards; actionAt tells which button of a card lies at a point.
class CourseCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CourseCardDelegate(QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // "schedule", "edit", "delete", "details" or "" (the card itself).
    static QString actionAt(const QRect& rowRect, const QPoint& pos, bool ownTab);
    static QRect actionRect(const QRect& rowRect, const QString& action);

private:
    QFont m_title;
    QFont m_line;
    QFont m_small;
};

// A list whose taps on a card give the card's action.
class CourseListView : public QListView {
    Q_OBJECT
public:
    explicit CourseListView(QWidget* parent = nullptr);
    // Taps the row's action as a release there does.
    void tap(int row, const QString& action);

Q_SIGNALS:
    void actionTapped(int row, const QString& action);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};

// The course exercise library as cards: filter, search, thumbnails loaded once per address.
class CourseLibraryModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { mapRole = Qt::UserRole + 1, imageRole };
    explicit CourseLibraryModel(QObject* parent = nullptr);

    void setExercises(const QJsonArray& exercises);
    void setFilter(const QString& filter, const QString& search);
    QJsonObject exerciseAt(int row) const;
    QStringList visibleNames() const;
    // Badge, duration text.
    QStringList textsAt(int row) const;
    // Whether the picture of a row is drawn from its thumbnail.
    bool hasPicture(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Entry {
        QJsonObject map;
        QString lowerName;
        QString lowerMuscle;
        QString badge;
        QString duration;
        QString icon;
        QString thumb;
    };
    void refilter();
    void requestImage(const QString& url) const;

    QList<Entry> m_entries;
    QList<int> m_visible;
    QString m_filter = QStringLiteral("all");
    QString m_search;
    mutable QHash<QString, QImage> m_images;
    mutable QSet<QString> m_requested;
};

class CourseLibraryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 140;
    explicit CourseLibraryDelegate(QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QFont m_name;
    QFont m_small;
};
