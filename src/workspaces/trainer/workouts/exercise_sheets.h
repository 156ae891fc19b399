#pragma once

#include "features/workouts/active/exercise_video_view.h"
#include "kit/draggable_sheet_frame.h"
#include "workspaces/trainer/workouts/workouts_rules.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class PrimaryButton;
class ProviderContainer;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

// Picks a video file and uploads it for one exercise; the answer goes to the callback.
class VideoUploadButton : public QPushButton {
    Q_OBJECT
public:
    VideoUploadButton(ProviderContainer& container, QString exerciseId,
                      std::function<void(const QJsonObject&)> onUploaded, QWidget* parent = nullptr);
    bool isUploading() const { return m_uploading; }
    QCoro::Task<> pickAndUpload();

private:
    void setUploading(bool on);

    ProviderContainer& m_container;
    QString m_exerciseId;
    std::function<void(const QJsonObject&)> m_onUploaded;
    bool m_uploading = false;
};

// The exercise's sheet: its video, name and muscle, the chips, description and steps; edit
// and delete when the exercise has an id.
class ExerciseDetailSheet : public DraggableSheetFrame {
    Q_OBJECT
public:
    ExerciseDetailSheet(ProviderContainer& container, QJsonObject exercise, QWidget* parent = nullptr);
    ~ExerciseDetailSheet() override;

    QJsonObject exercise() const { return m_exercise; }
    // The source the video was last started from; nothing when none.
    std::optional<QString> videoSource() const { return m_source; }
    bool hasVideo() const { return m_hasVideo; }
    // The looping, muted player of the video module; null when there is no video.
    ExerciseVideoView* videoView() const { return m_view; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* deleteButton() const { return m_delete; }
    QStringList chipTexts() const;
    QString nameText() const;
    QString muscleText() const;

    // The edit modal over the sheet; answers its form.
    class ExerciseEditForm* openEditModal();
    QCoro::Task<> confirmAndDelete();
    // The form's save took effect, or an upload changed the video.
    void applySaved(const QJsonObject& body, const QString& muscle);
    void applyUpload(const QJsonObject& answer);

private:
    void rebuild();
    void reloadVideo();
    void releaseVideo();

    ProviderContainer& m_container;
    QJsonObject m_exercise;
    std::optional<QString> m_source;
    bool m_hasVideo = false;
    QPointer<ExerciseVideoView> m_view;
    QWidget* m_videoBox = nullptr;
    QVBoxLayout* m_videoLayout = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
};

// "Modifica Esercizio": the fields, the upload button, the two drop-downs and "Salva Modifiche".
class ExerciseEditForm : public QWidget {
    Q_OBJECT
public:
    ExerciseEditForm(ProviderContainer& container, ExerciseDetailSheet* sheet, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* muscleField() const { return m_muscle; }
    QPlainTextEdit* descriptionField() const { return m_description; }
    QLineEdit* urlField() const { return m_url; }
    QLineEdit* durationField() const { return m_duration; }
    QPlainTextEdit* stepsField() const { return m_steps; }
    QComboBox* typeBox() const { return m_type; }
    QComboBox* difficultyBox() const { return m_difficulty; }
    VideoUploadButton* uploadButton() const { return m_upload; }
    PrimaryButton* saveButton() const { return m_save; }
    QPushButton* closeButton() const { return m_close; }
    trainerworkouts::ExerciseEdit current() const;
    QCoro::Task<> save();
    // An upload's answer: the field shows its `video_url`; the sheet plays it.
    void uploaded(const QJsonObject& answer);

private:
    ProviderContainer& m_container;
    QPointer<ExerciseDetailSheet> m_sheet;
    QString m_id;
    bool m_uploadedWithoutUrl = false;
    bool m_saving = false;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_muscle = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_duration = nullptr;
    QPlainTextEdit* m_steps = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_difficulty = nullptr;
    VideoUploadButton* m_upload = nullptr;
    PrimaryButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
};

// "Crea Esercizio": name, muscle, type, a URL or a picked file, "CREA ESERCIZIO". After the
// creation (and the upload of a picked file) it opens the new exercise's sheet on screen. A
// fixed type (label and value: the courses' "Corso", "Course") is the only one offered.
class ExerciseCreateForm : public QWidget {
    Q_OBJECT
public:
    ExerciseCreateForm(ProviderContainer& container, QWidget* screen, QWidget* parent = nullptr,
                       std::optional<trainerworkouts::Choice> fixedType = std::nullopt);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* muscleField() const { return m_muscle; }
    QComboBox* typeBox() const { return m_type; }
    QLineEdit* urlField() const { return m_url; }
    QPushButton* videoButton() const { return m_video; }
    PrimaryButton* createButton() const { return m_create; }
    std::optional<QString> pickedFile() const { return m_picked; }
    bool isSaving() const { return m_saving; }
    QCoro::Task<> pickVideo();
    QCoro::Task<> create();

private:
    void refreshVideoButton();

    ProviderContainer& m_container;
    QPointer<QWidget> m_screen;
    std::optional<QString> m_picked;
    bool m_saving = false;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_muscle = nullptr;
    QComboBox* m_type = nullptr;
    QLineEdit* m_url = nullptr;
    QPushButton* m_video = nullptr;
    PrimaryButton* m_create = nullptr;
};

// Opens content as a scroll-controlled sheet over context's window; false (content deleted)
// when context has no overlay.
bool openExerciseSheet(QWidget* context, QWidget* content, const char* what);
// Opens the sheets over context's window; each answers the widget it opened.
ExerciseDetailSheet* showExerciseDetail(QWidget* context, ProviderContainer& container, const QJsonObject& exercise);
ExerciseCreateForm*
showCreateExerciseModal(QWidget* screen, ProviderContainer& container,
                        std::optional<trainerworkouts::Choice> fixedType = std::nullopt);
