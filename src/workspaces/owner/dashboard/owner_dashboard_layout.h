#pragma once

#include <QColor>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class QVBoxLayout;

// Paints one of the dashboard's small icons ("money", "inventory", "people", "bolt",
// "warning", "check", "cancel", "info", "wallet", "card", "dumbbell", "cutlery", "chevron",
// "trend-up", "trend-down") in a box.
void paintOwnerDashboardIcon(QPainter& p, const QRectF& box, const QString& name, const QColor& colour);

// A fixed-size widget showing one of those icons.
class OwnerDashboardIcon : public QWidget {
public:
    OwnerDashboardIcon(const QString& name, int size, const QColor& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    QColor m_colour;
};

// The gym's name at 24 pt in the heaviest weight, filled left to right from the primary
// colour to orange.
class OwnerGymTitle : public QLabel {
    Q_OBJECT
public:
    explicit OwnerGymTitle(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A zone's header: a bar and a tinted icon square in the zone's colour, the title over the
// subtitle, an optional trailing element and, when it can collapse, an arrow that turns a
// quarter right while collapsed (220 ms); then the whole header takes the tap.
class OwnerZoneHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTurnMs = 220;
    OwnerZoneHeader(const QColor& colour, const QString& icon, const QString& subtitle, const QString& title,
                    QWidget* parent = nullptr);
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    void setTrailing(QWidget* trailing);
    QWidget* trailing() const { return m_trailing; }
    // Shows the arrow and takes taps (a header without a toggle ignores them).
    void setToggle(std::function<void()> onToggle);
    bool hasToggle() const { return bool(m_onToggle); }
    void setCollapsed(bool collapsed, bool animate);
    // The arrow's turn: 0 pointing down, -90 pointing right.
    qreal arrowAngle() const { return m_angle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QColor m_colour;
    QString m_icon;
    QString m_subtitle;
    QString m_title;
    QPointer<QWidget> m_trailing;
    std::function<void()> m_onToggle;
    qreal m_angle = 0.0;
    QVariantAnimation* m_turn;
};

// A zone: its header and, under it, its body. A collapsible zone shows nothing under the
// header while collapsed; the height changes over 220 ms, anchored at the top.
class OwnerZoneSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapseMs = 220;
    OwnerZoneSection(const QColor& colour, const QString& icon, const QString& subtitle, const QString& title,
                     QWidget* parent = nullptr);
    OwnerZoneHeader* header() const { return m_header; }
    // The zone's body (the previous one is deleted).
    void setBody(QWidget* body);
    QWidget* body() const { return m_body; }
    // A body made on first need (ensureBody: the section in view, opened, or aimed at); until
    // then the section is its header alone.
    void setBodyMaker(std::function<QWidget*()> make);
    bool bodyPending() const { return bool(m_makeBody); }
    QWidget* ensureBody();
    void setCollapsible(bool collapsible);
    bool isCollapsible() const { return m_collapsible; }
    bool isCollapsed() const { return m_collapsed; }
    // The body shows (expanded, or the zone cannot collapse).
    bool bodyShown() const;
    bool isAnimating() const;
    void toggle();

Q_SIGNALS:
    void collapsedChanged(bool collapsed);

private:
    void applyHeight(qreal open);

    OwnerZoneHeader* m_header;
    QWidget* m_clip;
    QVBoxLayout* m_clipLayout;
    QPointer<QWidget> m_body;
    bool m_collapsible = false;
    bool m_collapsed = false;
    QVariantAnimation* m_anim;
    std::function<QWidget*()> m_makeBody;
};

// A small pill naming a professional's role, as the team zone's badge does ("Nutrizionista",
// "Trainer+Nutri", else "Trainer"); painted.
class OwnerRoleBadge : public QWidget {
    Q_OBJECT
public:
    explicit OwnerRoleBadge(const QString& role, QWidget* parent = nullptr);
    static QString labelFor(const QString& role);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
    QColor m_colour;
};

// The professionals waiting for approval: a heading and one card per item with approve and
// reject buttons.
class OwnerPendingBanner : public QWidget {
    Q_OBJECT
public:
    OwnerPendingBanner(const QList<QVariantMap>& pending, std::function<void(const QString&)> approve,
                       std::function<void(const QString&, const QString&)> reject, QWidget* parent = nullptr);
    // Per card: the avatar's initial, the name, the email line ("" without one), the role label.
    struct Card {
        QString initial;
        QString name;
        QString email;
        QString role;
        QWidget* approve = nullptr;
        QWidget* reject = nullptr;
    };
    QList<Card> cards() const { return m_cards; }
    static QString initialOf(const QString& username);

private:
    QList<Card> m_cards;
};

class PullRefreshArea;
// An owner page's always-pullable scroll area (named name): resizable content, no frame, no
// horizontal bar, a thin vertical bar.
PullRefreshArea* ownerPullArea(const QString& name, QWidget* parent);

class DraggableSheetFrame;
// The body of the dashboard's tall sheets: content scrolling in a transparent area (named
// name) under a grab bar; the sheet opens at initial of the window's height and drags between
// min and max.
DraggableSheetFrame* ownerDraggableSheet(QWidget* content, double initial, double min, double max,
                                         const QString& name);
