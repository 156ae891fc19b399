#pragma once

#include "core/platform/provider_decl.h"
#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <functional>

class BusyButton;
class QLineEdit;

// "Programma Lezione: <name>": date (today), time and duration of the course, "PROGRAMMA". The
// opener's onSchedule sends the body and raises on failure, which keeps the sheet open.
class ScheduleLessonModal : public QWidget {
    Q_OBJECT
public:
    using ScheduleFn = std::function<QCoro::Task<>(OJson body)>;
    ScheduleLessonModal(ProviderContainer& container, const QJsonObject& course,
                        ScheduleFn onSchedule, QWidget* parent = nullptr);

    QLineEdit* dateField() const { return m_date; }
    QLineEdit* timeField() const { return m_time; }
    QLineEdit* durationField() const { return m_duration; }
    BusyButton* scheduleButton() const { return m_save; }
    bool isSaving() const;

private:
    QCoro::Task<> schedule();

    ScheduleFn m_onSchedule;
    QLineEdit* m_date = nullptr;
    QLineEdit* m_time = nullptr;
    QLineEdit* m_duration = nullptr;
    BusyButton* m_save = nullptr;
};
