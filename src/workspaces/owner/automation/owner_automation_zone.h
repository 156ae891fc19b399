#pragma once

#include "workspaces/owner/products/owner_zone_context.h"

#include <QAbstractListModel>
#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class OwnerActionChip;
class OwnerCollapsibleBody;
class OwnerZoneHeaderBar;
class QBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;

// A template's on/off switch: a rounded track (primary when on, grey off) with a white knob
// that moves over 200 ms.
class OwnerTemplateSwitch : public QWidget {
    Q_OBJECT
public:
    explicit OwnerTemplateSwitch(bool on, QWidget* parent = nullptr);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    // 0 at the left end, 1 at the right end.
    qreal knob() const { return m_knob; }
    QSize sizeHint() const override { return {40, 22}; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    bool m_on;
    qreal m_knob;
    QVariantAnimation* m_anim;
};

// One template: status dot, name over its trigger, switch and delete; a tap elsewhere edits it.
class OwnerTemplateItem : public QWidget {
    Q_OBJECT
public:
    explicit OwnerTemplateItem(const QVariantMap& tmpl, QWidget* parent = nullptr);
    QString id() const { return m_id; }
    QString nameText() const;
    // The name as shown: cut with an ellipsis to its room.
    QString shownName() const;
    QString triggerText() const;
    QColor dotColor() const;
    OwnerTemplateSwitch* toggle() const { return m_switch; }
    QPushButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    void toggleRequested();
    void deleteRequested();
    void editRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QString m_id;
    QString m_fullName;
    bool m_on;
    QLabel* m_name;
    QLabel* m_trigger;
    OwnerTemplateSwitch* m_switch;
    QPushButton* m_delete;
};

// The rows of a page of the message-log card.
struct OwnerLogRow {
    QString icon; // of the icon set
    QColor color;
    QString main;
    QString second; // empty: no second line
    QString time;
};

class OwnerLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IconRole = Qt::UserRole + 1, ColorRole, SecondRole, TimeRole };
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<OwnerLogRow> rows);
    const QList<OwnerLogRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<OwnerLogRow> m_rows;
};

class OwnerLogDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The two-page log card: pills, the 260-high page area (fade and slide between pages, swipe by
// release speed) and the page dots.
class OwnerMessageLogCard : public QWidget {
    Q_OBJECT
public:
    explicit OwnerMessageLogCard(QWidget* parent = nullptr);
    // The log of sent messages and the recent events; now is the clock's time for the ages.
    void setLists(const QList<QVariantMap>& messageLog, const QList<QVariantMap>& activityFeed,
                  const QDateTime& now);
    int page() const { return m_page; }
    void setPage(int page);
    // +1 or -1, clamped to the two pages.
    void swipeActivityPage(int step);
    // A finger left the page area at this horizontal speed (px/s).
    void releaseSwipe(double velocityX);
    QPushButton* pill(int page) const { return m_pills[page]; }
    QString pillBadge(int page) const;
    const OwnerLogModel* model(int page) const { return m_models[page]; }
    QWidget* pageWidget(int page) const { return m_pages[page]; }
    QString emptyText(int page) const;
    QWidget* pageArea() const { return m_area; }
    bool isAnimating() const;
    // A pill's background now: its colour at 15 % on the current page, clear on the other; the
    // change runs over 250 ms.
    QColor pillBackground(int page) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void renderPills();
    void placePages(qreal t, int from, int to);
    void stylePills();

    int m_page = 0;
    QPushButton* m_pills[2];
    QLabel* m_badges[2];
    QWidget* m_area;
    QWidget* m_pages[2];
    QLabel* m_empty[2];
    QListView* m_lists[2];
    OwnerLogModel* m_models[2];
    QWidget* m_dots;
    QVariantAnimation* m_pageAnim;
    QVariantAnimation* m_pillAnim;
    // How far each pill's background has gone toward the current page's (0 clear, 1 full).
    qreal m_pillMix[2] = {1, 0};
    qreal m_pillMixFrom[2] = {1, 0};
    int m_counts[2] = {0, 0};
    // The drag under way: the last samples of x and time.
    bool m_dragging = false;
    QList<QPair<qint64, qreal>> m_samples; // event time (ms), global x
};

// The zone "Automazione": the templates card and the message-log card.
class OwnerAutomationZone : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideAbove = 600;
    OwnerAutomationZone(OwnerZoneContext context, QWidget* parent = nullptr);

    void setData(const QList<QVariantMap>& templates, const QList<QVariantMap>& messageLog,
                 const QList<QVariantMap>& activityFeed);
    const QList<QVariantMap>& templates() const { return m_templates; }
    QList<OwnerTemplateItem*> items() const;
    QLabel* noTemplatesLabel() const { return m_noTemplates; }
    OwnerMessageLogCard* logCard() const { return m_log; }
    OwnerZoneHeaderBar* header() const { return m_header; }
    OwnerActionChip* createChip() const { return m_create; }
    bool isCollapsed() const;
    void setCollapsed(bool collapsed);
    void toggle();
    bool isWide() const { return m_wide; }
    // Inside a section that has its own header and collapse: no header here, always open.
    void setHeaderShown(bool shown);
    // The stacked arrangement's: the side-by-side one never keeps the zone from narrowing.
    QSize minimumSizeHint() const override;
    // "+ Crea" runs this (the coach-aware opener); unset, a new automation.
    void setOnCreate(std::function<void()> action) { m_onCreate = std::move(action); }

    QCoro::Task<> toggleTemplate(QVariantMap tmpl);
    QCoro::Task<> deleteTemplate(QVariantMap tmpl);
    // Opens the builder and waits for it; a save reloads, forced.
    QCoro::Task<> openAutomationBuilder(bool runTour = false, std::optional<QVariantMap> tmpl = std::nullopt);

Q_SIGNALS:
    void collapsedChanged(bool collapsed);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void renderTemplates();
    void applyWidth(int width);
    int indexOf(const QString& id) const;
    void snack(const QString& text);

    OwnerZoneContext m_context;
    QList<QVariantMap> m_templates;
    QSet<QString> m_toggling;
    OwnerZoneHeaderBar* m_header;
    OwnerCollapsibleBody* m_body;
    QBoxLayout* m_cards;
    OwnerActionChip* m_create;
    QVBoxLayout* m_itemsCol;
    QWidget* m_itemsHost;
    class QScrollArea* m_itemsScroll;
    QLabel* m_noTemplates;
    QWidget* m_templatesCard;
    OwnerMessageLogCard* m_log;
    std::function<void()> m_onCreate;
    bool m_wide = false;
};
