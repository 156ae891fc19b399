#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

class ProviderContainer;
class QPushButton;

namespace accountdeletion {
// The typed password as sent: none when it is empty or blanks only, otherwise as typed
// (untrimmed: the account page allows blanks at either end of a password).
std::optional<QString> passwordToSend(const QString& typed);
// What follows "Errore eliminazione: ": the answer's "detail" when its body is a map holding
// one, the body itself when it is a text, else the error's own text.
QString failureReason(const std::exception_ptr& error);
} // namespace accountdeletion

// "Eliminare l'account?" with the account password (empty for Google or Apple sign-ins), then
// DELETE "/api/me" under a progress that cannot be dismissed. On success the session ends and
// the window goes to "/login", even when context has gone meanwhile; true then. "Annulla", a
// dismissal or a failure ("Errore eliminazione: " and the reason) answer false.
QCoro::Task<bool> showAccountDeletionDialog(QWidget* context, ProviderContainer& container);

// "Elimina account" in the settings of every role: opens showAccountDeletionDialog.
class DeleteAccountSettingsButton : public QWidget {
    Q_OBJECT
public:
    explicit DeleteAccountSettingsButton(ProviderContainer& ref, QWidget* parent = nullptr);
    QPushButton* button() const { return m_button; }

private:
    ProviderContainer& m_ref;
    QPushButton* m_button;
};
