#pragma once

#include "core/models/client_profile.h"

#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

// The four daily targets as the profile shows them, each rounded to the nearest whole number (a
// missing one reads 0).
struct DietMacros {
    int calories = 0;
    int protein = 0;
    int carbs = 0;
    int fat = 0;
};
// The targets of the client's data; nothing unless the calorie target is above 0.
std::optional<DietMacros> dietMacrosOf(const ClientProfile& profile);

// One line of the daily targets: kcal, protein, carbohydrates and fat, then a share button
// ("Condividi"). A tap on the card or on the button runs the action.
class DietMacrosCard : public QWidget {
    Q_OBJECT
public:
    DietMacrosCard(DietMacros macros, std::function<void()> action, QWidget* parent = nullptr);
    QToolButton* shareButton() const { return m_share; }
    // "1850", "121", ... in the card's order.
    QStringList values() const;

protected:
    void mouseReleaseEvent(class QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_action;
    QToolButton* m_share;
};

// The placeholder of one profile statistic: a short tall block over a longer flat one.
class IgStatSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit IgStatSkeleton(QWidget* parent = nullptr);
};

// Two placeholders side by side, 28 apart, under one shimmer.
QWidget* statSkeletonPair(QWidget* parent = nullptr);
