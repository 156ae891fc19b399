#pragma once

#include "features/records/records_phone_session.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>

// The waiver signed on a phone: waits for "signed" and gives "signature_data" after the pause.
class RemoteSigningDialog : public RemoteSessionDialog {
    Q_OBJECT
public:
    RemoteSigningDialog(ProviderContainer& ref, QString link, QString token, QString clientName,
                        QWidget* parent = nullptr);
};

// A photo taken on a phone: waits for "uploaded" and gives "photo_data" after the pause.
class RemotePhotoSnapDialog : public RemoteSessionDialog {
    Q_OBJECT
public:
    RemotePhotoSnapDialog(ProviderContainer& ref, QString link, QString token,
                          QWidget* parent = nullptr);
};

// Shows the dialog over context (a tap outside does not close it) and ends when it closes:
// the text the phone sent, or none when the desk closed it or the final status carried none.
QCoro::Task<std::optional<QString>> showRemoteSigningDialog(QWidget* context, ProviderContainer& ref,
                                                            QString link, QString token,
                                                            QString clientName);
QCoro::Task<std::optional<QString>> showRemotePhotoSnapDialog(QWidget* context, ProviderContainer& ref,
                                                              QString link, QString token);

// Creates the session (POST "/api/staff/signing-session" or "/api/staff/photo-snap-session"),
// then, while context lives, shows its dialog and gives its result. When the session cannot be
// created, or its answer lacks a "token" or "url" text, no dialog opens: "Errore: " and the
// failure are shown on context and the result is none. Never throws.
QCoro::Task<std::optional<QString>> openRemoteSigningSession(QWidget* context, ProviderContainer& ref,
                                                             QString clientName, QString waiverText);
QCoro::Task<std::optional<QString>> startRemotePhotoSnap(QWidget* context, ProviderContainer& ref);
