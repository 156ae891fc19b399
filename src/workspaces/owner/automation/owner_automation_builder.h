#pragma once

#include "core/utils/ordered_json.h"

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class ProviderContainer;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The automated-message builder page: a record to edit (none for a new automation) and whether
// its guided tour runs (only for a new one). A save sends POST (new) or PUT (existing) and
// closes the page with true; a failure says "Errore: …" and stays.
class OwnerAutomationBuilderScreen : public QWidget {
    Q_OBJECT
public:
    OwnerAutomationBuilderScreen(ProviderContainer& container, std::optional<QVariantMap> record, bool runTour,
                                 QWidget* parent = nullptr);
    bool isTourRunning() const { return m_runTour && !m_record; }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* messageField() const { return m_message; }
    QComboBox* triggerBox() const { return m_trigger; }
    QPushButton* saveButton() const { return m_save; }
    OJson body() const;
    QCoro::Task<> save();

private:
    ProviderContainer& m_container;
    std::optional<QVariantMap> m_record;
    bool m_runTour;
    QLineEdit* m_name;
    QPlainTextEdit* m_message;
    QComboBox* m_trigger;
    QLineEdit* m_threshold;
    QPushButton* m_save;
    bool m_saving = false;
};
