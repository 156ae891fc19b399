#pragma once

#include "core/models/diet_progress.h"
#include "features/nutrition/diet_host.h"

#include <QAbstractButton>
#include <QColor>
#include <QScrollArea>
#include <QWidget>

#include <functional>

class CalendarMealPlanCard;
class GlassCard;
class ProgressRing;
class QLabel;
class QPainter;
class QVariantAnimation;

// Paints the calorie ring: a full track, the value's arc from the top clockwise, and past one
// turn a second arc in the error colour.
struct RingPainter {
    static void paint(QPainter& p, const QSizeF& box, double value, const QColor& ring,
                      const QColor& track, double strokeWidth);
};

// A ring whose value eases (900 ms, out-cubic) from the value shown to the new one.
class AnimatedRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDurationMs = 900;
    AnimatedRing(double value, QColor ring, QColor track, double strokeWidth, int diameter,
                 QWidget* centre, QWidget* parent = nullptr);

    // An equal value changes nothing; another one runs from the value shown now.
    void setValue(double value);
    double value() const { return m_value; }
    double shownValue() const { return m_shown; }
    QVariantAnimation* animation() const { return m_anim; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_value;
    double m_shown = 0;
    QColor m_ring;
    QColor m_track;
    double m_stroke;
    QVariantAnimation* m_anim;
};

// One macro's figures over a thin bar filled to the ratio (clamped to one turn of the bar).
class LinearMacro : public QWidget {
    Q_OBJECT
public:
    LinearMacro(const QString& label, QColor colour, QWidget* parent = nullptr);
    void setValues(int current, int target, double ratio);
    QString figuresText() const;  // "85/120"
    double fill() const;          // 0..1
    int current() const { return m_current; }
    int target() const { return m_target; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* m_label;
    QLabel* m_figures;
    QColor m_colour;
    int m_current = 0;
    int m_target = 0;
    double m_ratio = 0;
};

// The day's calories and macros; tapping it opens the weekly plan.
class DietHeroCard : public QAbstractButton {
    Q_OBJECT
public:
    explicit DietHeroCard(QWidget* parent = nullptr);
    void setFigures(int consumedKcal, int targetKcal, const DietProgress& progress);

    QString consumedText() const;
    QString targetText() const;
    QString percentText() const;
    AnimatedRing* ring() const { return m_ring; }
    LinearMacro* protein() const { return m_protein; }
    LinearMacro* carbs() const { return m_carbs; }
    LinearMacro* fat() const { return m_fat; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QLabel* m_consumed;
    QLabel* m_target;
    QLabel* m_percent;
    AnimatedRing* m_ring;
    LinearMacro* m_protein;
    LinearMacro* m_carbs;
    LinearMacro* m_fat;
};

// The call to set the targets: guided or by hand.
class CreateDietCTA : public QWidget {
    Q_OBJECT
public:
    CreateDietCTA(std::function<void()> guided, std::function<void()> manual,
                  QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The dashed outline of a rounded rectangle inset by half the stroke.
struct DashedRRectPainter {
    static void paint(QPainter& p, const QRectF& box, const QColor& colour, double radius,
                      double dash, double gap, double strokeWidth);
};

// A dashed strip that opens the weekly plan.
class PersonalizedDietCTA : public QAbstractButton {
    Q_OBJECT
public:
    explicit PersonalizedDietCTA(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

// Holds the day's meal plan card and hands it the screen's inputs.
class MealPlanContainer : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        int weekday = 0;
        QString planMode = QStringLiteral("fixed");
        bool selfManaged = false;
        std::function<void(int)> onDayChanged;
        // The meal type of the slot the user started from (empty: none).
        std::function<void(const QString& mealType)> onScan;
        std::function<void(const QString& mealType)> onFoodSearch;
    };
    MealPlanContainer(ProviderContainer& container, DietHost host, QWidget* parent = nullptr);
    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }
    CalendarMealPlanCard* card() const { return m_card; }

private:
    Inputs m_inputs;
    CalendarMealPlanCard* m_card;
};

