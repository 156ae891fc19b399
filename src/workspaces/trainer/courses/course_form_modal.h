/*
 * Declares a form widget that keeps the course being edited partly in plain members and partly in
 * its controls. Type, days, duration, capacity, links and exercises have their own fields, while
 * the name, description, time, trailer and both switches have no copy here and live only in their
 * widgets. payload() joins the two halves into one body, and save() is the coroutine whose result
 * goes out through the SaveFn given at construction. The accessors expose state and controls to
 * other code without handing over ownership.
 */
#pragma once

#include "core/utils/ordered_json.h"
#include "workspaces/trainer/courses/course_rules.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

// Only pointers to these classes appear below, so forward declarations are enough; a source file
// that calls into one of them needs its full header.
class AppSheet;
class IconsaxIcon;
class IconsaxIcon;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class ExercisePickerDialog;

// The sheet that creates or edits a group course; the opener's onSave sends the body (POST or
// PUT) and raises on failure, which keeps the sheet open with everything typed.
class CourseFormModal : public QWidget {
    Q_OBJECT
public:
    using SaveFn = std::function<QCoro::Task<>(OJson payload)>;
    CourseFormModal(std::optional<QJsonObject> course, SaveFn onSave, QJsonArray library, QWidget* parent = nullptr);

    bool isEditing() const { return m_editing; }
    QSize sizeHint() const override;

    // The form's state.
    QString courseType() const { return m_courseType; }
    // Returned by value, so changing the result leaves the form's own days as they are.
    QList<int> selectedDays() const { return m_days; }
    int duration() const { return m_duration; }
    std::optional<int> maxCapacity() const { return m_maxCapacity; }
    bool isShared() const;
    // A reference to the live list: it follows later edits, so copy it if you need a snapshot.
    const QList<QJsonObject>& musicLinks() const { return m_musicLinks; }
    const QList<QJsonObject>& exercises() const { return m_exercises; }
    bool isSaving() const { return m_saving; }
    // The body a save sends now.
    OJson payload() const;

    // Its controls.
    QLabel* titleLabel() const { return m_title; }
    QList<QPushButton*> typeChips() const { return m_typeChips; }
    QList<QPushButton*> dayChips() const { return m_dayChips; }
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* descriptionField() const { return m_desc; }
    QLineEdit* timeField() const { return m_time; }
    QLineEdit* trailerField() const { return m_trailer; }
    QPushButton* durationMinus() const { return m_durMinus; }
    QPushButton* durationPlus() const { return m_durPlus; }
    QLabel* durationLabel() const { return m_durLabel; }
    QPushButton* capacityChip() const { return m_capChip; }
    QPushButton* capacityMinus() const { return m_capMinus; }
    QPushButton* capacityPlus() const { return m_capPlus; }
    QLabel* capacityLabel() const { return m_capLabel; }
    QCheckBox* sharedSwitch() const { return m_shared; }
    QCheckBox* waitlistSwitch() const { return m_waitlist; }
    QPushButton* addLinkButton() const { return m_addLink; }
    // The type label of each link ("Spotify" or "YouTube"), its title and address fields.
    QList<QPushButton*> linkTypeButtons() const;
    QList<QLineEdit*> linkFields() const;
    QPushButton* manageExercisesButton() const { return m_manage; }
    QPushButton* saveButton() const { return m_save; }
    ExercisePickerDialog* openPicker();

    // A QCoro task starts running at the call and may suspend, so the call can return before the
    // save has ended; co_await it to continue after the end.
    QCoro::Task<> save();

private:
    void applyAccent();
    void rebuildLinks();
    void rebuildExercises();
    void refreshDays();
    void refreshCapacity();
    void refreshShare();
    void refreshSave();

    bool m_editing = false;
    // Matters when the trailer field is empty: coursePayload sends "" for an edited course that
    // had a trailer, and otherwise leaves the key out.
    bool m_hadTrailer = false;
    SaveFn m_onSave;
    QJsonArray m_library;
    QString m_courseType;
    // Day numbers as courses::dayName reads them: 0 is Lunedì, 6 is Domenica.
    QList<int> m_days;
    int m_duration = 60;
    std::optional<int> m_maxCapacity;
    QList<QJsonObject> m_musicLinks;
    QList<QJsonObject> m_exercises;
    bool m_saving = false;

    // These start null, and the class declares no destructor to free them; their lifetime rests on
    // Qt's parent-child ownership.
    QWidget* m_head = nullptr;
    IconsaxIcon* m_headIcon = nullptr;
    QLabel* m_title = nullptr;
    QList<QPushButton*> m_typeChips;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_desc = nullptr;
    QLineEdit* m_time = nullptr;
    QLineEdit* m_trailer = nullptr;
    QList<QPushButton*> m_dayChips;
    QPushButton* m_durMinus = nullptr;
    QPushButton* m_durPlus = nullptr;
    QLabel* m_durLabel = nullptr;
    QLabel* m_shareTitle = nullptr;
    IconsaxIcon* m_shareIcon = nullptr;
    QLabel* m_shareText = nullptr;
    QCheckBox* m_shared = nullptr;
    QPushButton* m_capChip = nullptr;
    QWidget* m_capStepper = nullptr;
    QPushButton* m_capMinus = nullptr;
    QPushButton* m_capPlus = nullptr;
    QLabel* m_capLabel = nullptr;
    QCheckBox* m_waitlist = nullptr;
    QPushButton* m_addLink = nullptr;
    QWidget* m_links = nullptr;
    QPushButton* m_exCount = nullptr;
    QWidget* m_exerciseRows = nullptr;
    QPushButton* m_manage = nullptr;
    QPushButton* m_save = nullptr;
};
