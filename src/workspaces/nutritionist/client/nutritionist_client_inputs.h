#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class NutritionistDashboardScreen;

class QLabel;
class QLineEdit;
class QWidget;

// A labelled input of the client's editors with an error line under it, hidden until shown.
struct NutritionistInput {
    QWidget* box = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* error = nullptr;
};
NutritionistInput nutritionistInput(const QString& label, const QString& objectName, QWidget* parent);

// An optional number typed in an input (Italian comma or point): ok with no value when blank;
// not ok, with the input's error line showing errorText, when it is no number.
struct NutritionistNumberRead {
    bool ok = true;
    std::optional<double> value;
};
NutritionistNumberRead nutritionistReadNumber(const NutritionistInput& input, const QString& errorText);
void nutritionistClearError(const NutritionistInput& input);

// A detail value as the text it is shown with: numbers without rounding, absent or null as "".
QString nutritionistValueText(const class QJsonValue& v);

// Runs one write of the client's editors; a failure shows "Errore: " and the error's text
// through the dashboard's message. True when it succeeded and the dashboard is still there.
QCoro::Task<bool> nutritionistWrite(QPointer<NutritionistDashboardScreen> dashboard,
                                    std::function<QCoro::Task<>()> write);

// A button whose press runs action while owner lives, one press at a time.
class BusyButton* nutritionistBusyButton(const QString& label, const QString& name, QObject* owner,
                                        std::function<QCoro::Task<>()> action, QWidget* parent);
