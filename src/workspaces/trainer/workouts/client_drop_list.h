#pragma once

#include "core/models/trainer_models.h"
#include "core/platform/provider_container.h"
#include "core/utils/ordered_json.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QFont>
#include <QJsonObject>
#include <QList>
#include <QListView>
#include <QPoint>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>

class AppSheet;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QVariantAnimation;

// The clients of the workouts page's right column, those the search leaves, with the card a
// drag lights and the cards whose assignment runs. Lower-cased names are kept, so a keystroke
// only walks the list.
class ClientColumnModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { nameRole = Qt::UserRole + 1, letterRole, statusKindRole, statusTextRole, litRole };
    using QAbstractListModel::QAbstractListModel;

    void setClients(const QList<TrainerClient>& clients);
    void setSearch(const QString& search);
    QString search() const { return m_search; }
    TrainerClient clientAt(int row) const;
    QStringList visibleNames() const;
    // The card lit by a drag (by client id, so it stays lit through a refresh), and how far its
    // 200 ms change has gone.
    void setLit(const QString& clientId);
    QString litId() const { return m_lit; }
    int litRow() const;
    void setLitProgress(qreal t);
    qreal litProgress() const { return m_litProgress; }
    // A card whose assignment runs takes no drop.
    void setBusy(const QString& clientId, bool busy);
    bool isBusy(const QString& clientId) const { return m_busy.contains(clientId); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Entry {
        TrainerClient client;
        QString lowerName;
        QString letter;
        int statusKind = 0;
        QString statusText;
    };
    void refilter();

    QList<Entry> m_entries;
    QList<int> m_visible;
    QString m_search;
    QString m_lit;
    qreal m_litProgress = 0.0;
    QSet<QString> m_busy;
};

// A client card: avatar, name and status line (the split badge, the count, "Nessun programma"),
// or "Rilascia per assegnare" with the add glyph while a drag lights it.
class ClientDropCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kCardHeight = 72;
    explicit ClientDropCardDelegate(QObject* parent = nullptr);
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QFont m_nameFont;
    QFont m_letterFont;
    QFont m_badgeFont;
    QFont m_noneFont;
};

// The list of client cards, each a drop target for workout and split cards.
class ClientDropView : public QListView {
    Q_OBJECT
public:
    explicit ClientDropView(ClientColumnModel* model, QWidget* parent = nullptr);
    ClientColumnModel* columnModel() const { return m_model; }

Q_SIGNALS:
    void tapped(int row);
    void dropped(int row, const QJsonObject& payload);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    // The row a payload at pos may land on, -1 when none.
    int targetRow(const QPoint& pos, const QJsonObject& payload) const;
    void light(const QString& clientId);

    ClientColumnModel* m_model;
    QVariantAnimation* m_fade;
    int m_pressRow = -1;
};

// The body of the "Clienti" column: the search, the cards (or "Nessun cliente"), and what a
// card leads to: the drop's assignment, the client modal, the split picker, the chat and the
// metrics sheet. refresh runs after each assignment, even when the column is gone.
class ClientDropList : public QWidget {
    Q_OBJECT
public:
    ClientDropList(ProviderContainer& container, std::function<void()> refresh, QWidget* parent = nullptr);

    void setClients(const QList<TrainerClient>& clients);
    void setSplits(const QList<QJsonObject>& splits) { m_splits = splits; }
    // The screen's search text, shown without a change signal.
    void setSearch(const QString& text);
    QLineEdit* searchField() const { return m_search; }
    ClientDropView* view() const { return m_view; }
    ClientColumnModel* model() const { return m_model; }
    QLabel* emptyText() const { return m_empty; }
    bool showsEmpty() const;

    QCoro::Task<> assignDropped(TrainerClient client, QJsonObject payload);
    AppSheet* showClientModal(const TrainerClient& client);
    AppSheet* showAssignSplitModal(const TrainerClient& client);
    AppSheet* showMetricsModal(const TrainerClient& client);
    QCoro::Task<> openChatWithClient(TrainerClient client);

Q_SIGNALS:
    void searchChanged(const QString& text);

private:
    void syncEmpty();
    QCoro::Task<> runAssignment(TrainerClient client, QString label, bool split, OJson body);

    ProviderContainer& m_container;
    std::function<void()> m_refresh;
    QList<QJsonObject> m_splits;
    QLineEdit* m_search = nullptr;
    ClientColumnModel* m_model = nullptr;
    ClientDropView* m_view = nullptr;
    QStackedWidget* m_stack = nullptr;
    QLabel* m_empty = nullptr;
};

// The sheet of "Assegna a un cliente": the start date (today, as typed), then one row per
// client; a tap posts the assignment and refreshes; a failure shows "Errore: " and its text.
AppSheet* showAssignWorkoutSheet(QWidget* anchor, ProviderContainer& container, const QJsonObject& workout,
                                 const QList<TrainerClient>& clients, std::function<void()> refresh);
