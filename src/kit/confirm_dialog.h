#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>

class AppSheet;
class QWidget;

// What a confirm dialog asks.
struct ConfirmRequest {
    QString title;
    QString message;
    QString confirmText = QStringLiteral("Conferma");
    QString cancelText = QStringLiteral("Annulla");
    bool destructive = false; // the confirm button in the error colour ("Elimina")
};

// Opens the dialog on the window's overlay (never a nested event loop) and calls done with
// true for the confirm button, false for cancel or a dismissal. Returns the sheet, nullptr when
// context has no overlay host (then done(false) runs at once).
AppSheet* openConfirm(QWidget* context, const ConfirmRequest& request,
                      std::function<void(bool)> done);
// The same, awaited.
QCoro::Task<bool> confirm(QWidget* context, ConfirmRequest request);
// A destructive confirm: "Elimina" in the error colour unless told otherwise.
QCoro::Task<bool> confirmDestructive(QWidget* context, QString title, QString message,
                                     QString confirmText = QStringLiteral("Elimina"));
