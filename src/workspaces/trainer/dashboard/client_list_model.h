#pragma once

#include "workspaces/trainer/dashboard/client_list_rules.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

// The entries a clients list shows, and the id of the selected client (wide list only).
class ClientListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { nameRole = Qt::UserRole + 1, planRole, statusRole, directRole, privateRole,
                expiryRole, selectedRole, idRole };
    using QAbstractListModel::QAbstractListModel;

    void setEntries(QList<ClientListEntry> entries);
    const QList<ClientListEntry>& entries() const { return m_entries; }
    void setSelectedId(const QString& id);
    QString selectedId() const { return m_selectedId; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<ClientListEntry> m_entries;
    QString m_selectedId;
};

// Paints one client card: letter avatar, name with its badges, plan line, status dot, expiry.
class ClientCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 64;
    static constexpr int kGap = 6;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
