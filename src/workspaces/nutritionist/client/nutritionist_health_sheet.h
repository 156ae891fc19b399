#pragma once

#include "kit/draggable_sheet_frame.h"
#include "workspaces/nutritionist/client/nutritionist_client_inputs.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QStringList>

class BusyButton;
class NutritionistDashboardScreen;
class OJson;
class QComboBox;

namespace nutritionisthealth {

struct Option {
    const char* value;
    const char* label;
};
struct Choice {
    const char* key;   // detail and request key
    const char* label; // the control's label
    const Option* options;
    int count;
};
// The five choices with their options, the empty value "" ("—") first in each.
const QList<Choice>& choices();
const Choice* choice(const QString& key);
// The label of value in the choice's list ("—" for a value not in it).
QString labelOf(const QString& key, const QString& value);

} // namespace nutritionisthealth

// The client's health profile, in English: basic measurements, medical and dietary notes,
// lifestyle; saved as a whole, twelve keys in a fixed order, empties as null.
class NutritionistHealthSheet : public DraggableSheetFrame {
    Q_OBJECT
public:
    NutritionistHealthSheet(NutritionistDashboardScreen* dashboard, const QJsonObject& detail,
                            QWidget* parent = nullptr);

    // The request as the entries stand; nothing when a number field holds no number.
    std::optional<OJson> request(const QString& clientId);
    QLineEdit* edit(const QString& key) const;
    QComboBox* dropdown(const QString& key) const;
    QString workingChoice(const QString& key) const { return m_choices.value(key); }
    QLabel* errorLine(const QString& key) const;
    BusyButton* saveButton() const { return m_save; }

private:
    QCoro::Task<> save();
    QWidget* dropdownBox(const nutritionisthealth::Choice& c, QWidget* parent);

    QPointer<NutritionistDashboardScreen> m_dashboard;
    QHash<QString, NutritionistInput> m_inputs;
    QHash<QString, QComboBox*> m_dropdowns;
    QHash<QString, QString> m_choices;
    BusyButton* m_save;
};

// Opens the sheet over the dashboard and returns at once.
void showNutritionistHealthSheet(NutritionistDashboardScreen* dashboard, const QJsonObject& detail);
