#pragma once

#include "features/nutrition/diet_host.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "kit/app_overlay.h"
class QComboBox;
class QLabel;
class QLineEdit;
class PrimaryButton;

// Any reply value to a whole number: none 0; numbers and decimal texts ("12.5", "12,5")
// rounded, halves away from zero; anything else ("12 kcal", true) 0.
int scanToInt(const QJsonValue& value);
// Where the values come from, as the dialog names it.
QString scanSourceLabel(const QString& source);
// The meal type of a local hour: "colazione" before 10, "pranzo" to 13, "Snack" to 16, then "cena".
QString scanMealTypeForHour(int hour);
// The grams of a portion text ("150 g", "150,5", "150.5"); nothing when it holds no positive
// number.
std::optional<double> scanPortionGrams(const QString& text);

// What the result dialog opens with.
struct ScanDialogValues {
    QString name;
    int calories = 0;
    int protein = 0;
    int carbs = 0;
    int fat = 0;
    QString confidence;
    QString source;
    QJsonArray items;
    std::optional<QJsonObject> per100g;
    std::optional<QString> portion;
    // The meal slot the scan was started from; empty: chosen by the hour.
    QString mealType;
};
ScanDialogValues scanValuesFromPhoto(const QJsonObject& data, const QString& source);
ScanDialogValues scanValuesFromProduct(const QJsonObject& product);

// The waiting box of a lookup or an analysis, opened over the window, not dismissible.
// close() works on every path, whatever happened to the page that opened it.
class AnalyzingOverlay {
public:
    static AnalyzingOverlay open(QWidget* context, const QString& message);
    bool isOpen() const { return bool(m_sheet); }
    void close();

private:
    QPointer<AppSheet> m_sheet;
};

// The scan result: name, meal type, portion and values, corrected and logged as a meal.
class ScanResultDialog : public QWidget {
    Q_OBJECT
public:
    ScanResultDialog(ProviderContainer& container, DietHost host, ScanDialogValues values,
                     QWidget* parent = nullptr);

    QString mealType() const { return m_mealType; }
    void setMealType(const QString& key);
    bool isSaving() const { return m_saving; }
    bool itemsExpanded() const { return m_expanded; }
    void setItemsExpanded(bool expanded);
    // Rescales the four values from the portion; nothing without per-100 g values or grams.
    void recalcFromPortion();
    // Logs the meal; closes with true once the diary has it, stays with its values otherwise.
    QCoro::Task<> submit();

    QLineEdit* nameField() const { return m_nameC; }
    QLineEdit* caloriesField() const { return m_calsC; }
    QLineEdit* proteinField() const { return m_proC; }
    QLineEdit* carbsField() const { return m_carbsC; }
    QLineEdit* fatField() const { return m_fatC; }
    QLineEdit* portionField() const { return m_portionC; }
    QStringList itemLines() const;
    // The whole column, so the dialog opens as tall as it can.
    QSize sizeHint() const override;

private:
    QWidget* field(const QString& label, QLineEdit* edit, bool numeric);
    void setSaving(bool saving);

    ProviderContainer& m_container;
    DietHost m_host;
    ScanDialogValues m_values;
    QString m_mealType;
    bool m_saving = false;
    bool m_expanded = false;
    QLineEdit* m_nameC;
    QLineEdit* m_calsC;
    QLineEdit* m_proC;
    QLineEdit* m_carbsC;
    QLineEdit* m_fatC;
    QLineEdit* m_portionC = nullptr;
    QComboBox* m_type = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_items = nullptr;
    QLabel* m_itemsToggleLabel = nullptr;
    QLabel* m_itemsArrow = nullptr;
    PrimaryButton* m_save = nullptr;
};

// Opens the dialog over the window; ends with true when a meal was logged, nothing when it
// was dismissed.
QCoro::Task<bool> showScanResultDialog(QWidget* context, ProviderContainer& container,
                                       DietHost host, ScanDialogValues values);

// The diet home's meal scan: camera page, lookup or analysis under the waiting box, then the
// result dialog. Every step after an await checks that screen is still there.
// The dialog starts on mealType when one is given (the slot the scan was started from).
QCoro::Task<> runMealScan(QPointer<QWidget> screen, ProviderContainer& container, DietHost host,
                          QString mealType = {});
