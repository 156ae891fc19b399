#pragma once

#include <QCoroTask>

class ProviderContainer;
class QWidget;

// "Elimina account": asks first, then DELETE "/api/me"; on success the session ends (the router
// then shows the sign-in). A failure shows "Errore: " and the reason, the session stays. True
// when the account was deleted.
QCoro::Task<bool> showAccountDeletionDialog(QWidget* context, ProviderContainer& container);
