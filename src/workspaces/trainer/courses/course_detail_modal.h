#pragma once

#include "core/platform/provider_decl.h"
#include "workspaces/trainer/courses/course_lesson_rules.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>

class AppSheet;
class BusyButton;
class LiveClassModal;
class ProgressRing;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TrainerService;
namespace courses {
struct CourseType;
}

// One lesson of the detail: its tile, date and sub-line, "Completa" while not completed and the
// delete icon. A lesson without an id shows both disabled.
class LessonCard : public QWidget {
    Q_OBJECT
public:
    LessonCard(const QJsonObject& record, const courses::CourseType& type,
               std::shared_ptr<TrainerService> service, std::function<void()> onRefresh,
               QWidget* parent = nullptr);

    const courses::Lesson& lesson() const { return m_lesson; }
    QLabel* dateLabel() const { return m_date; }
    QLabel* subLine() const { return m_sub; }
    // Nothing on a completed lesson.
    QPushButton* completeButton() const { return m_complete; }
    QPushButton* deleteButton() const { return m_delete; }

    // The completion sheet of this lesson.
    AppSheet* showCompleteModal();
    // Asks, then deletes; a failure changes nothing and says nothing.
    void deleteLesson();

private:
    courses::Lesson m_lesson;
    std::shared_ptr<TrainerService> m_service;
    std::function<void()> m_onRefresh;
    QLabel* m_date = nullptr;
    QLabel* m_sub = nullptr;
    QPushButton* m_complete = nullptr;
    QPushButton* m_delete = nullptr;
};

// "Completa Lezione": five stars (3 lit), "Partecipanti", "Note", "COMPLETA".
class CompleteLessonSheet : public QWidget {
    Q_OBJECT
public:
    CompleteLessonSheet(qint64 lessonId, std::shared_ptr<TrainerService> service,
                        std::function<void()> onRefresh, QWidget* parent = nullptr);

    int engagementLevel() const { return m_level; }
    void setEngagementLevel(int level);
    QList<QPushButton*> stars() const { return m_stars; }
    QLineEdit* attendeesField() const { return m_attendees; }
    QLineEdit* notesField() const { return m_notes; }
    BusyButton* completeButton() const { return m_done; }

private:
    QCoro::Task<> complete();

    qint64 m_id;
    std::shared_ptr<TrainerService> m_service;
    std::function<void()> m_onRefresh;
    int m_level = 3;
    QList<QPushButton*> m_stars;
    QLineEdit* m_attendees = nullptr;
    QLineEdit* m_notes = nullptr;
    BusyButton* m_done = nullptr;
};

// The course detail sheet, 90 % of the window high: header on the type's gradient, schedule
// line, description, "Inizia Lezione" and "Modifica", playlists, exercises and the lessons,
// read when it opens and after each change (the spinner only the first time).
class CourseDetailModal : public QWidget {
    Q_OBJECT
public:
    CourseDetailModal(ProviderContainer& container, QJsonObject course,
                      std::shared_ptr<TrainerService> service, std::function<void()> onChanged,
                      std::function<void()> onEdit, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    const QJsonObject& course() const { return m_course; }
    bool isLoadingLessons() const { return m_loadingLessons; }
    const QJsonArray& lessons() const { return m_lessons; }
    int loadsFinished() const { return m_loadsFinished; }
    QList<LessonCard*> lessonCards() const;
    QLabel* headTitle() const { return m_headTitle; }
    QLabel* scheduleLabel() const { return m_schedule; }
    QLabel* noLessonsLabel() const { return m_noLessons; }
    ProgressRing* spinner() const { return m_spinner; }
    QPushButton* startButton() const { return m_start; }
    QPushButton* editButton() const { return m_edit; }
    QList<QPushButton*> playlistRows() const { return m_playlists; }
    QStringList exerciseNames() const { return m_exerciseNames; }

    void loadLessons();
    // Closes this sheet and shows the live class over the window.
    LiveClassModal* startLiveClass();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildBody(QWidget* parent);
    QCoro::Task<> fetchLessons();
    void showLessons();
    void refreshFromCard();

    ProviderContainer& m_container;
    QJsonObject m_course;
    std::shared_ptr<TrainerService> m_service;
    std::function<void()> m_onChanged;
    std::function<void()> m_onEdit;
    QJsonArray m_lessons;
    bool m_loadingLessons = true;
    int m_loadGeneration = 0;
    int m_loadsFinished = 0;
    QStringList m_exerciseNames;

    QLabel* m_headTitle = nullptr;
    QLabel* m_schedule = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_edit = nullptr;
    QList<QPushButton*> m_playlists;
    ProgressRing* m_spinner = nullptr;
    QLabel* m_noLessons = nullptr;
    QWidget* m_lessonBox = nullptr;
    QVBoxLayout* m_lessonColumn = nullptr;
};
