#pragma once

#include "workspaces/nutritionist/dashboard/nutritionist_client_rows.h"
#include "workspaces/nutritionist/planner/nutritionist_planner_dialogs.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class NutritionistPlanner;
class NutritionistPlannerArea;
class ProviderContainer;
class QLineEdit;
class QListView;
class QStackedWidget;
class QVBoxLayout;

// A name asked for a standard: "Crea" or "Salva" gives the text trimmed.
class NutritionistTemplateNameDialog : public PlannerDialogFrame {
    Q_OBJECT
public:
    NutritionistTemplateNameDialog(const QString& title, const QString& text, const QString& okText,
                                   std::function<void(const QString&)> done, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLineEdit* m_field;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// A warning with one "OK".
class NutritionistNoticeDialog : public PlannerDialogFrame {
    Q_OBJECT
public:
    NutritionistNoticeDialog(const QString& title, const QString& text, QWidget* parent = nullptr);
    QLabel* message() const { return m_message; }
    QPushButton* okButton() const { return m_ok; }

private:
    QLabel* m_message;
    QPushButton* m_ok;
};

// The clients a standard can be copied to; a tap gives the row.
class NutritionistClientPickDialog : public PlannerDialogFrame {
    Q_OBJECT
public:
    NutritionistClientPickDialog(const QString& title, QList<NutritionistClientRow> clients,
                                 std::function<void(const NutritionistClientRow&)> done, QWidget* parent = nullptr);
    QListView* list() const { return m_list; }
    void choose(int row);

private:
    QList<NutritionistClientRow> m_clients;
    std::function<void(const NutritionistClientRow&)> m_done;
    QListView* m_list;
};

// "Standard Dieta": the standards at the left (create, rename, delete, open), the open one in
// the planner at the right with "Assegna a cliente". Nothing here is sent to the backend.
class NutritionistStandardsView : public QWidget {
    Q_OBJECT
public:
    NutritionistStandardsView(ProviderContainer& container, NutritionistPlanner* planner,
                              std::function<QList<NutritionistClientRow>()> clients, QWidget* parent = nullptr);

    void rebuild();
    QPushButton* addButton() const { return m_add; }
    QList<QWidget*> rows() const { return m_rows; }
    QString placeholderText() const;
    QLabel* openName() const { return m_openName; }
    QPushButton* assignButton() const { return m_assign; }
    NutritionistPlannerArea* plannerArea() const { return m_area; }
    QStackedWidget* editorStack() const { return m_editor; }

    void createNewTemplate();
    void renameTemplate(const QString& id);
    void deleteTemplate(const QString& id);
    void assignTemplateToClient();

private:
    ProviderContainer& m_container;
    QPointer<NutritionistPlanner> m_planner;
    std::function<QList<NutritionistClientRow>()> m_clients;
    QPushButton* m_add;
    QVBoxLayout* m_rowColumn;
    QList<QWidget*> m_rows;
    QStackedWidget* m_editor;
    QLabel* m_placeholderTitle;
    QLabel* m_openName;
    QPushButton* m_assign;
    NutritionistPlannerArea* m_area;
};
