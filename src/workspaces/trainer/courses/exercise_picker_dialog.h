#pragma once

#include "workspaces/trainer/courses/course_rules.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QWidget>

class DragController;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStringListModel;
class QVBoxLayout;

// The dialog composing a course's exercise sequence: the library (chips, search) and, wider
// than 600, the chosen entries with their sets, reps and seconds, reordered by dragging.
// "Conferma (n)" closes it with the list; the X or a tap outside closes it with nothing.
class ExercisePickerDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidePanelAbove = 600;
    ExercisePickerDialog(const courses::CourseType& type, const QList<QJsonObject>& selected, QJsonArray library,
                         QWidget* parent = nullptr);

    const QList<QJsonObject>& selected() const { return m_selected; }
    QStringList libraryNames() const;
    QString filter() const { return m_filter; }
    void setFilter(const QString& key);
    void addExercise(int libraryRow);
    void removeExercise(int position);
    void moveExercise(int from, int to);
    QSize sizeHint() const override;

    QLabel* badge() const { return m_badge; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* closeButton() const { return m_close; }
    QLineEdit* searchField() const { return m_search; }
    QListView* libraryView() const { return m_libraryView; }
    QWidget* selectedPanel() const { return m_selectedPanel; }
    bool showsSelectedPanel() const;
    // Each row's handle, position badge and mini inputs (Sets, Reps, Sec).
    QList<QWidget*> handles() const { return m_handles; }
    QList<QLabel*> positionBadges() const { return m_positions; }
    QList<QLineEdit*> miniInputs(int position) const;
    QList<QPushButton*> removeButtons() const { return m_removes; }
    QWidget* endZone() const { return m_endZone; }
    DragController* drag() const { return m_drag; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshLibrary();
    void rebuildSelected();
    void refreshCounts();

    QColor m_accent;
    QList<QJsonObject> m_selected;
    QJsonArray m_library;
    QList<int> m_visible;
    QString m_query;
    QString m_filter = QStringLiteral("all");

    QLabel* m_badge = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_confirm = nullptr;
    QList<QPushButton*> m_chips;
    QLineEdit* m_search = nullptr;
    QStringListModel* m_libraryModel = nullptr;
    QListView* m_libraryView = nullptr;
    QStackedWidget* m_libraryStack = nullptr;
    QWidget* m_divider = nullptr;
    QWidget* m_selectedPanel = nullptr;
    QStackedWidget* m_selectedStack = nullptr;
    QWidget* m_rows = nullptr;
    QWidget* m_endZone = nullptr;
    DragController* m_drag = nullptr;
    QList<QWidget*> m_handles;
    QList<QLabel*> m_positions;
    QList<QList<QLineEdit*>> m_inputs;
    QList<QPushButton*> m_removes;
};
