#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class BusyButton;
class OJson;
class OwnerService;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The frame both facility sheets share: the title with its close icon, the inputs, then
// "Salva" (busy while its request runs: a double tap never sends twice) and "Annulla".
class FacilitySheetFrame : public QWidget {
    Q_OBJECT
public:
    FacilitySheetFrame(const QString& title, std::shared_ptr<OwnerService> owner,
                       std::function<void()> onSaved, QWidget* parent = nullptr);
    BusyButton* saveButton() const { return m_save; }
    QString title() const { return m_title; }
    // The close icon and "Annulla".
    void closeSheet();

protected:
    QVBoxLayout* body() const { return m_body; }
    QLineEdit* addInput(const QString& label, const QString& hint, const QString& name, bool numeric,
                        QVBoxLayout* into = nullptr);
    // Sends the request; false after a failure, which is reported.
    QCoro::Task<bool> send(std::function<QCoro::Task<>(OwnerService&)> request);
    virtual QCoro::Task<> save() = 0;

    std::shared_ptr<OwnerService> m_owner;

private:
    QString m_title;
    std::function<void()> m_onSaved;
    QVBoxLayout* m_body;
    BusyButton* m_save;
};

// Creates an activity type, or edits the one given: "name", "emoji", "description" as typed.
class ActivityTypeSheet : public FacilitySheetFrame {
    Q_OBJECT
public:
    ActivityTypeSheet(std::optional<QJsonObject> type, std::shared_ptr<OwnerService> owner,
                      std::function<void()> onSaved, QWidget* parent = nullptr);
    QLineEdit* nameInput() const { return m_name; }
    QLineEdit* emojiInput() const { return m_emoji; }
    QLineEdit* descriptionInput() const { return m_description; }

protected:
    QCoro::Task<> save() override;

private:
    std::optional<QString> m_id;
    QLineEdit* m_name;
    QLineEdit* m_emoji;
    QLineEdit* m_description;
};

// Creates a facility of the selected activity type, or edits the one given. A number that
// does not read is refused at its field, with its reason below it, and nothing is sent.
class FacilitySheet : public FacilitySheetFrame {
    Q_OBJECT
public:
    FacilitySheet(std::optional<QJsonObject> facility, QString activityTypeId,
                  std::shared_ptr<OwnerService> owner, std::function<void()> onSaved,
                  QWidget* parent = nullptr);
    QLineEdit* nameInput() const { return m_name; }
    QLineEdit* slotInput() const { return m_slot; }
    QLineEdit* priceInput() const { return m_price; }
    QLineEdit* capacityInput() const { return m_capacity; }
    // The reason shown under the refused field; "" when none.
    QString refusal() const;

protected:
    QCoro::Task<> save() override;

private:
    void markRefused(const QString& field, const QString& message);

    std::optional<QString> m_id;
    QString m_typeId;
    QLineEdit* m_name;
    QLineEdit* m_slot;
    QLineEdit* m_price;
    QLineEdit* m_capacity;
    QLabel* m_refusal;
};
