#pragma once

#include "core/platform/image_picker.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>

class ProviderContainer;

// What the owner profile and the CRM's membership-card tab share of the sports body's files.
namespace tesseramento {

// The portal's answer file (CSV or Excel), read whole; nothing when the dialog was cancelled.
QCoro::Task<std::optional<PickedMedia>> pickPortalAnswer(ProviderContainer& container);
// The backend's "detail" of a failed request, else fallback ("Importazione fallita").
QString failureText(const std::exception& error, const QString& fallback);

} // namespace tesseramento
