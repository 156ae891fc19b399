#pragma once

#include "core/platform/provider_container.h"
#include "workspaces/client/leaderboard_rules.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QFont>
#include <QHash>
#include <QListView>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>

class ChatListAvatars;
class ProgressRing;
class QLabel;
class QPropertyAnimation;

// A tier's badge: a square of corners 14 tinted with its colour (8 % fill, 30 % border) around
// its glyph (shield, rosette, diamond by position). The current tier's casts a glow of its
// colour whose blur swells from 14 to 24 and back, 2.5 s each way, while it is shown; the
// others are drawn once.
class LeaderboardTierBadge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal glow READ glow WRITE setGlow)
public:
    static constexpr int kGlowMs = 2500;
    LeaderboardTierBadge(int side, int iconSide, int position, QColor colour, bool current, QWidget* parent = nullptr);
    bool isCurrent() const { return m_current; }
    bool isPulsing() const;
    int side() const { return m_side; }
    int iconSide() const { return m_icon; }
    QColor colour() const { return m_colour; }
    qreal glow() const { return m_glow; }
    void setGlow(qreal glow);
    // The glow's blur now: 14 plus 10 times the animation's value.
    qreal blurRadius() const { return 14 + 10 * m_glow; }
    QPropertyAnimation* glowAnimation() const { return m_pulse; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    int m_side;
    int m_icon;
    int m_position;
    QColor m_colour;
    bool m_current;
    qreal m_glow = 0;
    QPropertyAnimation* m_pulse = nullptr;
};

// The ranking rows in the order received, with the pending quest gems on the own row.
class LeaderboardRankingModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setRows(const QJsonArray& rows);
    void setGemsDelta(int delta);
    // The row as shown: the own row's gems with the pending quest gems.
    RankingRowView row(int i) const;
    // The same without copying (i must be a row).
    const RankingRowView& rowAt(int i) const { return m_rows.at(i); }
    int gemsDelta() const { return m_delta; }

private:
    QList<RankingRowView> m_rows; // read once, gems without the delta
    int m_delta = 0;
};

class LeaderboardRankingDelegate : public QStyledItemDelegate {
public:
    static constexpr int kRowHeight = 72; // 64 and 8 apart
    explicit LeaderboardRankingDelegate(QListView* view);
    ~LeaderboardRankingDelegate() override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::unique_ptr<ChatListAvatars> m_avatars;
    QFont m_nameFont;
    QFont m_gemFont;
    QFont m_smallFont;
    QFont m_rankFont;
    QPixmap m_flame; // the streak flame, drawn once
    // Drawn once and blitted: the card of a width (own or other) and the initials' circles.
    const QPixmap& card(const QSize& size, bool own, qreal dpr) const;
    const QPixmap& initial(const QString& letter, qreal dpr) const;
    mutable QHash<QString, QPixmap> m_pixmaps;
};

// The ranking as a painted list; a tap on another member's row asks for his sheet.
class LeaderboardRankingList : public QListView {
    Q_OBJECT
public:
    explicit LeaderboardRankingList(QWidget* parent = nullptr);
    LeaderboardRankingModel* rankingModel() const { return m_model; }
    // Tall enough for every row (the page scrolls, not the list).
    void fitRows();

Q_SIGNALS:
    void memberTapped(const QString& userId);

private:
    LeaderboardRankingModel* m_model;
};

// One daily quest: its circle, text and "+xp"; a tap ticks or unticks it.
class LeaderboardQuestRow : public QWidget {
    Q_OBJECT
public:
    LeaderboardQuestRow(ProviderContainer& ref, QJsonObject quest, int index, QWidget* parent = nullptr);
    bool isCompleted() const { return m_completed; }
    bool isBusy() const { return m_busy; }
    int index() const { return m_index; }
    // A newer quest record: its completion counts unless a toggle runs.
    void setQuest(const QJsonObject& quest);
    QCoro::Task<> toggle();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    ProviderContainer& m_ref;
    QJsonObject m_quest;
    int m_index;
    bool m_completed;
    bool m_busy = false;
};

// The quests of the raw client data: a wait, "Errore caricamento sfide", "Nessuna sfida oggi"
// or one row per quest.
class LeaderboardQuestList : public QWidget {
    Q_OBJECT
public:
    explicit LeaderboardQuestList(ProviderContainer& ref, QWidget* parent = nullptr);
    QList<LeaderboardQuestRow*> rows() const { return m_rows; }
    QString stateText() const;
    bool isSpinnerShown() const;

private:
    void show(const AsyncValue<QJsonArray>& value);

    ProviderContainer& m_ref;
    QLabel* m_state;
    ProgressRing* m_spinner;
    QList<LeaderboardQuestRow*> m_rows;
};

// "done/total" of the raw client data's quests (0/0 while loading or failed).
QString leaderboardQuestBadgeText(const AsyncValue<QJsonArray>& value);
