#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

class LoadedArea;
class NutritionistService;
class PrimaryButton;
class QAbstractButton;
class ProviderContainer;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

// One day of the week as the editor holds it.
struct NutriDaySlot {
    bool enabled = false;
    QString start;
    QString end;
};

namespace nutriagenda {
// Monday to Friday 09:00–17:00, the weekend 10:00–14:00, all off.
QList<NutriDaySlot> defaultWeek();
// The saved slots over the defaults: each one turns its day on with its times (09:00 and 17:00
// when missing, weekends too); a day_of_week that is not an integer ends the reading.
QList<NutriDaySlot> readWeek(const QJsonArray& saved);
} // namespace nutriagenda

// The weekly availability and session rate editor: a sheet of the agenda or a page of the
// settings. It reads the saved week and rate; "Salva" is enabled only once both reads have
// succeeded (a failed read shows the error with "Riprova", never the defaults as if saved),
// then sends the week, then the rate.
class NutritionistAvailabilityEditor : public QWidget {
    Q_OBJECT
public:
    enum class Kind { sheet, page };
    NutritionistAvailabilityEditor(ProviderContainer& container, std::shared_ptr<NutritionistService> service, Kind kind,
                                   QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    const QList<NutriDaySlot>& days() const { return m_days; }
    std::optional<double> rate() const { return m_rate; }
    bool isLoaded() const { return m_loaded; }
    bool isSaving() const { return m_saving; }
    // "reading", "error" or "ready".
    QString shownState() const;

    PrimaryButton* saveButton() const { return m_save; }
    QPushButton* backButton() const { return m_back; }
    QLineEdit* rateField() const { return m_rateField; }
    QLabel* rateError() const { return m_rateError; }
    QLabel* subtitle() const { return m_subtitle; }
    LoadedArea* area() const { return m_area; }
    QAbstractButton* daySwitch(int day) const { return m_switches.value(day); }
    QPushButton* startChip(int day) const { return m_starts.value(day); }
    QPushButton* endChip(int day) const { return m_ends.value(day); }

    void setDay(int day, bool enabled);
    QCoro::Task<> pickTime(int day, bool end);
    QCoro::Task<> load();
    QCoro::Task<> save();

Q_SIGNALS:
    void closeRequested(bool saved);

private:
    QWidget* buildColumn();
    void refreshDays();
    void refreshSave();
    void rateEdited(const QString& text);
    void close(bool saved);

    ProviderContainer& m_container;
    std::shared_ptr<NutritionistService> m_service;
    Kind m_kind;
    QList<NutriDaySlot> m_days;
    std::optional<double> m_rate;
    bool m_rateValid = true;
    bool m_loaded = false;
    bool m_reading = false;
    bool m_saving = false;

    QStackedWidget* m_stack = nullptr;
    LoadedArea* m_area = nullptr;
    PrimaryButton* m_save = nullptr;
    QPushButton* m_back = nullptr;
    QLabel* m_subtitle = nullptr;
    QLineEdit* m_rateField = nullptr;
    QLabel* m_rateError = nullptr;
    QList<QAbstractButton*> m_switches;
    QList<QPushButton*> m_starts;
    QList<QPushButton*> m_ends;
    QList<QWidget*> m_timeRows;
    QList<QLabel*> m_names;
    QList<QWidget*> m_rows;
};
