#pragma once

#include <QCoroTask>
#include <QVariant>
#include <QWidget>

class QVBoxLayout;

// The frame of every diet sheet: a drag handle over the content; dragging the handle sets the
// sheet's height between its minimum and maximum fractions of the window.
class DietSheetFrame : public QWidget {
    Q_OBJECT
public:
    DietSheetFrame(QWidget* content, double initial, double minimum, double maximum,
                   QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    double fraction() const { return m_fraction; }
    // Clamped to the minimum and maximum; the sheet follows at once.
    void setFraction(double fraction);
    double minimum() const { return m_min; }
    double maximum() const { return m_max; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int windowHeight() const;
    void follow();

    QWidget* m_content;
    QWidget* m_handle;
    double m_fraction;
    double m_min;
    double m_max;
    double m_pressFraction = 0;
    int m_pressY = 0;
    bool m_dragging = false;
};

// Opens content in a scroll-controlled bottom sheet of the diet pages (surface background);
// ends with the value it was closed with, nothing when dismissed.
QCoro::Task<QVariant> showDietSheet(QWidget* context, QWidget* content, double initial,
                                    double minimum, double maximum);
// Closes the diet sheet holding widget with result; false when it is not in one.
bool closeDietSheet(QWidget* widget, const QVariant& result);

// The segmented step bar of the diet wizards: segments up to the current one are lit.
class OnboardingStepBar : public QWidget {
    Q_OBJECT
public:
    OnboardingStepBar(int current, int total, QWidget* parent = nullptr);
    void setCurrent(int current);
    int current() const { return m_current; }
    int total() const { return m_total; }
    // The segment rectangles, margins taken off.
    QList<QRectF> segments() const;
    QSize sizeHint() const override { return {200, 4}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_current;
    int m_total;
};
