#pragma once

#include <QAbstractButton>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class ArmedTimer;
class QVBoxLayout;
class TimerSource;
class QVariantAnimation;

// A horizontal pager of our own: one page per child, moved by a drag, a horizontal wheel or
// the arrow keys. It keeps its page when its pages are replaced.
class MealAltPager : public QWidget {
    Q_OBJECT
public:
    explicit MealAltPager(int initial, QWidget* parent = nullptr);
    // Takes the pages (owned from now on); the current page stays, clamped to the new count.
    void setPages(const QList<QWidget*>& pages);
    int count() const { return int(m_pages.size()); }
    int currentIndex() const { return m_current; }
    // Moves to index (clamped), eased; currentChanged follows when it differs.
    void goTo(int index);
    bool isDragging() const { return m_dragging; }
    double offset() const { return m_offset; }

Q_SIGNALS:
    void currentChanged(int index);
    void dragStarted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent*) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void watchTree(QWidget* w);
    void place();
    void press(const QPointF& global);
    bool move(const QPointF& global);
    bool release(const QPointF& global);

    QList<QWidget*> m_pages;
    int m_current;
    double m_offset = 0;
    QVariantAnimation* m_anim;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_pressPos;
    double m_pressOffset = 0;
    int m_wheel = 0;
};

// The dots under the pager: the shown one long in the meal's colour.
class MealPagerDots : public QWidget {
public:
    MealPagerDots(int count, int current, QColor colour, QWidget* parent = nullptr);
    void setState(int count, int current, QColor colour);
    int count() const { return m_count; }
    int current() const { return m_current; }
    QSize sizeHint() const override { return {m_count * 19, 5}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_count;
    int m_current;
    QColor m_colour;
};

// One planned meal of a slot: name, kcal, macro pills, the cross of a tick, a long press.
class MealSlotRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    // timers: where the long press's timer comes from (Qt timers when none is given).
    MealSlotRow(const QString& key, const QJsonObject& meal, bool ticked, bool busy, bool details,
                QWidget* parent = nullptr, std::shared_ptr<TimerSource> timers = nullptr);
    ~MealSlotRow() override;
    QString key() const { return m_key; }
    QString name() const;
    bool isTicked() const { return m_ticked; }
    bool isBusy() const { return m_busy; }
    QPushButton* crossButton() const { return m_cross; }
    QLabel* nameLabel() const { return m_name; }
    QStringList pillTexts() const;
    QString descriptionText() const;
    void cancelLongPress();

Q_SIGNALS:
    void untickRequested();
    void longPressed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_key;
    bool m_ticked;
    bool m_busy;
    QLabel* m_name;
    QPushButton* m_cross = nullptr;
    QList<QLabel*> m_pills;
    QLabel* m_description = nullptr;
    std::shared_ptr<TimerSource> m_timers;
    std::unique_ptr<ArmedTimer> m_longPress;
};

// One meal slot of a plan day: header, the shown alternative's meals (a pager in a flexible
// plan), the ingredients toggle and "Registra". It holds no plan data: ticks and every change
// go through its inputs and callbacks.
class MealSlotCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString mealType;
        QMap<int, QList<QJsonObject>> alternatives;
        int chosen = 0;
        std::function<void(int)> onAlternative;
        QSet<QString> ticked;
        // Meals waiting for a write: no cross, no long press until it answers.
        QSet<QString> busy;
        std::function<void(const QString& key, const QJsonObject& meal)> onTick;
        bool collapsed = false;
        QString planMode;
        bool selfManaged = false;
        std::function<void(const QJsonObject& meal)> onOptions;
        std::function<void()> onCollapse;
        // The rows' long-press timers (Qt timers when unset).
        std::shared_ptr<TimerSource> timers;
    };

    explicit MealSlotCard(Inputs inputs, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    // 58 per meal plus 16.
    static int cardContentHeight(const QList<QJsonObject>& meals);

    bool isPagerMode() const;
    int shownIndex() const;
    QList<QJsonObject> shownMeals() const;
    bool anyTicked() const;
    bool detailsShown() const { return m_details; }
    QString headerLabel() const;
    QString headerSummary() const; // the collapsed header's first name and kcal
    QString pillText() const;      // "1/2" in pager mode, expanded; else empty
    QAbstractButton* header() const { return m_header; }
    MealAltPager* pager() const { return m_pager; }
    MealPagerDots* dots() const { return m_dots; }
    QPushButton* registerButton() const { return m_register; }
    QPushButton* detailsToggle() const { return m_detailsToggle; }
    QList<MealSlotRow*> rows() const; // of the shown alternative

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    QWidget* buildAltContent(const QList<QJsonObject>& meals, QWidget* parent);
    void registerAll();

    Inputs m_inputs;
    bool m_details = false;
    QAbstractButton* m_header;
    QLabel* m_emoji;
    QLabel* m_label;
    QLabel* m_summary;
    QLabel* m_pill;
    QLabel* m_check;
    QLabel* m_arrow;
    QWidget* m_body;
    QVBoxLayout* m_bodyColumn;
    QWidget* m_plainContent = nullptr;
    QPointer<MealAltPager> m_pager;
    MealPagerDots* m_dots = nullptr;
    QPushButton* m_detailsToggle;
    QPushButton* m_register;
    QWidget* m_gap;
};
