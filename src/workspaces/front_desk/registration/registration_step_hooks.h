#pragma once

#include "core/platform/image_picker.h"
#include "core/platform/provider_decl.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ProviderContainer;

// What the step forms need of the wizard around them: the container (services, pickers), the
// opener (messages go to the screen under the sheet) and the dialogs the wizard opens.
struct RegistrationStepHooks {
    ProviderContainer* container = nullptr;
    QPointer<QWidget> opener;
    // The wizard's hand-over: "Firma Ora" (this device or a phone, by the window's size) and
    // the phone's photo. Each ends once its page or dialog closed and the wizard stored what
    // came back; the draft follows the wizard's state.
    std::function<QCoro::Task<>()> openSigning;
    std::function<QCoro::Task<>()> startRemotePhotoSnap;
    // The webcam: a still picture, nothing when closed.
    std::function<QCoro::Task<std::optional<QImage>>()> takeWebcamPhoto;
    // After a registration, whether the wizard is still there or not: the credentials of the
    // answer, with the phone and e-mail the form sent.
    std::function<void(QJsonObject answer, QString phone, QString email)> onRegistered;
    // The wizard reloads the waiver text.
    std::function<void()> retryWaiver;
};

namespace registration {
// A plain snackbar of 4 s on the opener's screen.
void snack(const RegistrationStepHooks& hooks, const QString& message);
} // namespace registration

// The file dialog of the certificate: one jpg, jpeg, png or pdf file, read whole.
class RegistrationDocumentPicker {
public:
    virtual ~RegistrationDocumentPicker() = default;
    // Nothing when cancelled; throws when the chosen file cannot be read.
    virtual QCoro::Task<std::optional<PickedMedia>> pickDocument();
};

extern const Provider<RegistrationDocumentPicker> registrationDocumentPickerProvider;
