#pragma once

#include <QWidget>

class ProviderContainer;
class PrimaryButton;
class QPushButton;

// What the workout screen shows for a workout with no exercise to run: a back control to the
// home, the empty state and "Crea Allenamento", which opens the builder on a new workout.
class NoWorkoutView : public QWidget {
    Q_OBJECT
public:
    explicit NoWorkoutView(ProviderContainer& container, QWidget* parent = nullptr);
    QPushButton* backButton() const { return m_back; }
    PrimaryButton* createButton() const { return m_create; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    ProviderContainer& m_container;
    QPushButton* m_back;
    PrimaryButton* m_create;
    QWidget* m_block = nullptr;
};
