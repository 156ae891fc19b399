/*
 * Declares the course screen: the builders for its panels, the provider callbacks that feed them,
 * and the actions that open sheets on top. The provider callbacks store the latest lists in
 * m_courses and m_library, and the refresh methods follow them. The tab and layout fields record
 * what the user chose and what the window width allows, so switching layout does not lose the
 * selected tab. Child widgets can be reached from outside through accessors that return the stored
 * pointers.
 */
#pragma once

#include "core/platform/provider_container.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

// Forward declarations are enough here, because the header uses these types only through pointers.
class AppSheet;
class CourseDetailModal;
class CourseFormModal;
class CourseLibraryModel;
class CourseListModel;
class CourseListView;
class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStringListModel;
class ScheduleLessonModal;

// The trainer's group courses: own and shared lists grouped by type, two counters, the
// participants of the selected course and the course exercise library; wider than 900 three
// columns (12 : 10 : 10), else the tabs "Corsi", "Partecipanti", "Esercizi".
class TrainerCoursesScreen : public QWidget {
    Q_OBJECT
public:
    // The values are page indexes of m_pages, so their order must match the order in which the
    // constructor adds the pages.
    enum Page { shimmerPage = 0, errorPage, contentPage };
    enum Participants { promptPanel = 0, notFoundPanel, listPanel };
    // The limit is compared with the width of the whole window and is exclusive.
    static constexpr int kWideAbove = 900;

    explicit TrainerCoursesScreen(ProviderContainer& container, QWidget* parent = nullptr);

    bool isDesktop() const { return m_desktop; }
    QStackedWidget* pages() const { return m_pages; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* courseCount() const { return m_countValue; }
    QLabel* weekCount() const { return m_weekValue; }
    QPushButton* createButton() const { return m_create; }
    QList<QPushButton*> listTabs() const { return m_listTabs; }
    QList<QPushButton*> mobileTabs() const { return m_mobileTabs; }
    int listTab() const { return m_listTab; }
    int mobilePanel() const { return m_mobilePanel; }
    void setListTab(int tab);
    void setMobilePanel(int panel);
    CourseListModel* courseModel() const { return m_courseModel; }
    CourseListView* courseView() const { return m_courseView; }
    QLabel* emptyLabel() const { return m_empty; }
    bool listIsEmpty() const;
    QWidget* coursesPanel() const { return m_coursesPanel; }
    QWidget* participantsPanel() const { return m_participantsPanel; }
    QWidget* libraryPanel() const { return m_libraryPanel; }
    QString selectedId() const { return m_selectedId; }
    void selectCourse(const QString& id);
    int participantsState() const;
    QLabel* participantsCourseName() const { return m_partName; }
    QStringListModel* participantRows() const { return m_partModel; }
    QLabel* noParticipants() const { return m_noParticipants; }
    CourseLibraryModel* libraryModel() const { return m_libraryModel; }
    QListView* libraryView() const { return m_libraryView; }
    QLineEdit* librarySearch() const { return m_search; }
    QList<QPushButton*> libraryChips() const { return m_chips; }
    QPushButton* newExerciseButton() const { return m_newExercise; }
    // "" while the list shows; "Errore", "Nessun esercizio trovato" or the shimmer's "loading".
    QString libraryState() const;
    QString filter() const { return m_filter; }

    // The actions of a card.
    CourseFormModal* openCreate();
    // Like the other openers here, this returns null when no overlay host is found, so callers
    // must check the result before using it.
    CourseFormModal* openEdit(const QJsonObject& course);
    ScheduleLessonModal* openSchedule(const QJsonObject& course);
    CourseDetailModal* openDetail(const QJsonObject& course);
    // This only asks; deleteCourse() runs if the answer is yes.
    void askDelete(const QJsonObject& course);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* buildCoursesPanel(QWidget* parent);
    QWidget* buildParticipantsPanel(QWidget* parent);
    QWidget* buildLibraryPanel(QWidget* parent);
    // Safe to call repeatedly is not enough to rely on before buildContent(): the panels, both
    // containers and the title must exist first.
    void chooseLayout();
    void onCourses(const AsyncValue<QJsonArray>& value);
    void onLibrary(const AsyncValue<QJsonArray>& value);
    void refreshList();
    void refreshParticipants();
    void refreshLibrary();
    void onCardAction(int row, const QString& action);
    QString userId() const;
    // Shared by create and edit; a null course selects create.
    CourseFormModal* openForm(const QJsonObject* course);
    QCoro::Task<> deleteCourse(QString id);

    // Held by reference and also captured by pending requests, so the container must outlive both
    // the screen and those requests.
    ProviderContainer& m_container;
    // The last list that arrived; an error or a reload without a value leaves it unchanged.
    QJsonArray m_courses;
    QJsonArray m_library;
    bool m_desktop = false;
    // -1 means no layout has been applied yet, 0 is the tabs and 1 the columns. It lets
    // chooseLayout() tell a real change from a plain resize.
    int m_layout = -1;
    int m_listTab = 0;
    // Stays between 0 and 2 and is kept while the columns are shown.
    int m_mobilePanel = 0;
    QString m_selectedId;
    QString m_filter = QStringLiteral("all");
    QString m_searchText;
    int m_libraryStatus = 0; // 0 loading, 1 error, 2 data

    QStackedWidget* m_pages = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_title = nullptr;
    QLabel* m_countValue = nullptr;
    QLabel* m_weekValue = nullptr;
    QPushButton* m_create = nullptr;
    QWidget* m_tabBar = nullptr;
    // The index in this list is the panel number given to setMobilePanel().
    QList<QPushButton*> m_mobileTabs;
    // Page 0 holds m_mobileStack and page 1 the widget that carries m_columns.
    QStackedWidget* m_body = nullptr;
    QHBoxLayout* m_columns = nullptr;
    QStackedWidget* m_mobileStack = nullptr;
    // The three panels change parent when the layout switches, so code should use these pointers
    // and not look for the panels under a fixed parent.
    QWidget* m_coursesPanel = nullptr;
    QWidget* m_participantsPanel = nullptr;
    QWidget* m_libraryPanel = nullptr;
    QList<QPushButton*> m_listTabs;
    CourseListModel* m_courseModel = nullptr;
    CourseListView* m_courseView = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QLabel* m_empty = nullptr;
    QStackedWidget* m_partStack = nullptr;
    QLabel* m_partName = nullptr;
    QStringListModel* m_partModel = nullptr;
    QStackedWidget* m_partListStack = nullptr;
    QLabel* m_noParticipants = nullptr;
    CourseLibraryModel* m_libraryModel = nullptr;
    QListView* m_libraryView = nullptr;
    QStackedWidget* m_libraryStack = nullptr;
    QLabel* m_libraryMessage = nullptr;
    QLineEdit* m_search = nullptr;
    QList<QPushButton*> m_chips;
    QPushButton* m_newExercise = nullptr;
};
