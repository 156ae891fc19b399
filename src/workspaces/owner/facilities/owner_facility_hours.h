#pragma once

#include "workspaces/owner/facilities/owner_facilities_rules.h"

#include <QCoroTask>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class AppSheet;
class BusyButton;
class OwnerService;
class QLabel;
class QPushButton;
class QToolButton;

// A time of the hours editor: every edit goes through the input rule, leaving a non-empty
// field completes it ("9" -> "09:00"), the clock at its end opens the typed 24 h picker.
class FacilityTimeField : public QLineEdit {
    Q_OBJECT
public:
    explicit FacilityTimeField(const QString& hint, QWidget* parent = nullptr);
    // Opens the picker over the window; its "OK" sets the field. The open picker's sheet.
    AppSheet* pickTime();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// The weekly opening hours of one facility: seven days, one opening and one closing time each,
// saved whole. Saving waits for the week to be read: a failed read offers "Riprova" and keeps
// "Salva Disponibilità" off, since a save replaces every day. The day fields belong to one
// facility: opening it again refills them with what was read (unsaved edits go), another
// facility gets new ones.
class FacilityHoursEditor : public QWidget {
    Q_OBJECT
public:
    enum class Status { loading, ready, failed };

    explicit FacilityHoursEditor(std::shared_ptr<OwnerService> owner, QWidget* parent = nullptr);

    // Reads the facility's week and shows it; only the latest open applies its answer.
    QCoro::Task<> open(QString facilityId, QString facilityName);
    QCoro::Task<> save();
    // The day's two times to the six other days (an empty one included).
    void copyToAll(int day);

    Status status() const { return m_status; }
    QString facilityId() const { return m_facilityId; }
    QString facilityName() const { return m_facilityName; }
    // What was last read or saved.
    const facilities::WeekHours& availability() const { return m_availability; }
    // The texts of the fields by weekday key.
    facilities::WeekHours typedHours() const;
    FacilityTimeField* openingField(int day) const;
    FacilityTimeField* closingField(int day) const;
    QToolButton* copyButton(int day) const;
    BusyButton* saveButton() const { return m_save; }
    QPushButton* retryButton() const { return m_retry; }
    QLabel* errorLabel() const { return m_error; }

Q_SIGNALS:
    void saved();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct DayRow {
        QWidget* row = nullptr;
        FacilityTimeField* opening = nullptr;
        FacilityTimeField* closing = nullptr;
        QToolButton* copy = nullptr;
    };
    void initFields(const QString& facilityId);
    void fillFields();
    void refreshCopyButtons();
    void setStatus(Status status);

    std::shared_ptr<OwnerService> m_owner;
    QString m_facilityId;
    QString m_facilityName;
    QString m_fieldsFacilityId;
    facilities::WeekHours m_availability;
    QList<DayRow> m_rows;
    QWidget* m_days;
    QWidget* m_failure;
    QLabel* m_error;
    QLabel* m_wait;
    QPushButton* m_retry;
    BusyButton* m_save;
    Status m_status = Status::loading;
    quint64 m_openSeq = 0;
};
