#pragma once

#include "features/records/record_lists.h"
#include "features/records/record_widgets.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class PrimaryButton;
class RecordsOps;

// The record's internal notes: every note that came with the record in one painted list, an add
// button, and a pencil and a bin on the viewer's own notes. After a change the record reloads
// (changed).
class ClientNotesSection : public clientrecord::RecordCard {
    Q_OBJECT
public:
    ClientNotesSection(const QJsonArray& notes, QString clientId, std::shared_ptr<RecordsOps> ops,
                       std::function<void()> changed, QWidget* parent = nullptr);
    bool isBusy() const { return m_busy; }
    // The notes' list; none when there are no notes.
    clientrecord::RecordListView* list() const { return m_list; }

    // The card of one note as the list paints it.
    static clientrecord::RecordListItem noteItem(const QJsonObject& note);

private:
    QCoro::Task<> openEditor(std::optional<QJsonObject> existing);
    QCoro::Task<> remove(QJsonObject note);
    void setBusy(bool busy);

    QString m_clientId;
    std::shared_ptr<RecordsOps> m_ops;
    std::function<void()> m_changed;
    QList<QJsonObject> m_notes;
    QAbstractButton* m_add = nullptr;
    clientrecord::RecordListView* m_list = nullptr;
    bool m_busy = false;
};

// Adds a note or edits one; closes with the saved note (a QJsonObject), or with nothing.
class NoteEditorSheet : public QWidget {
    Q_OBJECT
public:
    NoteEditorSheet(QString clientId, std::optional<QJsonObject> existing, std::shared_ptr<RecordsOps> ops,
                    QWidget* parent = nullptr);
    bool isSaving() const { return m_saving; }
    std::optional<QString> errorText() const { return m_error; }

    QCoro::Task<> submit();

private:
    void render();

    QString m_clientId;
    std::optional<QJsonObject> m_existing;
    std::shared_ptr<RecordsOps> m_ops;
    QLineEdit* m_title;
    QPlainTextEdit* m_content;
    QLabel* m_errorLabel;
    QAbstractButton* m_close;
    PrimaryButton* m_button;
    bool m_saving = false;
    std::optional<QString> m_error;
};
