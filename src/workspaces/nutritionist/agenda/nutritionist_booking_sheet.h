#pragma once

#include "kit/draggable_sheet_frame.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QTime>

#include <optional>

class ProviderContainer;
class PrimaryButton;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace nutriagenda {
// A client matches when the lower-cased search is inside its lower-cased name or username.
bool clientMatches(const QJsonObject& client, const QString& search);
// "name", else "username", else "".
QString clientDisplayName(const QJsonObject& client);
} // namespace nutriagenda

// The new appointment of the agenda's selected day: the client (from the nutritionist's list,
// taken once), the time, the duration and the kind of session, notes. "Crea" books once, then
// the agenda's list reads again; a failure keeps every value.
class NutritionistBookingSheet : public DraggableSheetFrame {
    Q_OBJECT
public:
    NutritionistBookingSheet(ProviderContainer& container, QDate date, QWidget* parent = nullptr);

    std::optional<QJsonObject> client() const { return m_client; }
    QTime time() const { return m_time; }
    int duration() const { return m_duration; }
    QString sessionType() const { return m_type; }
    bool isSaving() const { return m_saving; }
    QList<QJsonObject> clients() const { return m_clients; }

    QLabel* dateLabel() const { return m_dateLabel; }
    QPushButton* clientRow() const { return m_clientRow; }
    QPushButton* timeRow() const { return m_timeRow; }
    QList<QPushButton*> durationChips() const { return m_durationChips; }
    QList<QPushButton*> typeChips() const { return m_typeChips; }
    QPlainTextEdit* notesField() const { return m_notes; }
    PrimaryButton* createButton() const { return m_create; }

    void chooseClient(const QJsonObject& client);
    // The picker over the sheet (its content).
    QWidget* showClientPicker();
    QCoro::Task<> pickTime();
    QCoro::Task<> book();

private:
    void refresh();

    ProviderContainer& m_container;
    QDate m_date;
    QList<QJsonObject> m_clients;
    std::optional<QJsonObject> m_client;
    QTime m_time{10, 0};
    int m_duration = 60;
    QString m_type = QStringLiteral("consultation");
    bool m_saving = false;

    QLabel* m_dateLabel = nullptr;
    QPushButton* m_clientRow = nullptr;
    QPushButton* m_timeRow = nullptr;
    QList<QPushButton*> m_durationChips;
    QList<QPushButton*> m_typeChips;
    QPlainTextEdit* m_notes = nullptr;
    PrimaryButton* m_create = nullptr;
};

// The client picker: a search over the list and one row per match ("Nessun cliente trovato"
// when none); a tap chooses a copy of that client and closes it.
class NutriClientPicker : public DraggableSheetFrame {
    Q_OBJECT
public:
    NutriClientPicker(QList<QJsonObject> clients, std::optional<QString> chosenId, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }
    QStringList shownNames() const;
    void choose(int row);

Q_SIGNALS:
    void chosen(const QJsonObject& client);

private:
    void filter();

    QList<QJsonObject> m_clients;
    std::optional<QString> m_chosenId;
    QList<QJsonObject> m_shown;
    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_empty;
};
