#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QJsonArray>
#include <QStyledItemDelegate>

#include <functional>

// The trainer's notes about one client, as the backend lists them.
class ClientNotesModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ContentRole = Qt::UserRole + 1, TimeRole, IdRole };

    // now: the current time for the relative times.
    explicit ClientNotesModel(std::function<QDateTime()> now, QObject* parent = nullptr);

    void setNotes(const QJsonArray& notes);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::function<QDateTime()> m_now;
    QJsonArray m_notes;
};

// Paints one note card: its text, its relative time and the close mark at its top right;
// a click on the mark asks for the note's deletion.
class ClientNoteDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static QRect closeRect(const QRect& card);

    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

Q_SIGNALS:
    void deleteRequested(int row);
};
