#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

// The desk's two actions on its panel: the quick check-in and opening a chat. Messages go to
// the desk's snackbar; nothing further happens once the desk is gone.
class DeskActions : public QObject {
    Q_OBJECT
public:
    // onCheckedIn runs after a successful check-in (the desk clears its search field).
    DeskActions(ProviderContainer& ref, QWidget* desk, std::function<void()> onCheckedIn = {});

    // POST the check-in; "<name> check-in effettuato" and today's check-ins invalidated, or
    // "Errore: " and the error. A second call for the same member while one runs does nothing.
    // Never throws.
    QCoro::Task<> quickCheckIn(QString memberId, QString name);
    // Reuses the user's conversation or opens an empty one with him; "Errore apertura chat: "
    // on a failure. Completes once the chat is asked to open. Never throws.
    QCoro::Task<> openChat(QString userId, QString name, std::optional<QString> picture = {});

private:
    ProviderContainer& m_ref;
    QPointer<QWidget> m_desk;
    std::function<void()> m_onCheckedIn;
    QSet<QString> m_running;
};

// What a failure says after "Errore: ": the backend's detail, else an Italian sentence of its
// kind.
QString deskErrorText(const std::exception_ptr& error);

// The toolkit's plain snackbar on the window of context (4 s).
void showDeskSnack(QWidget* context, const QString& message, int durationMs = 4000);
