#pragma once

#include "core/platform/provider_decl.h"

#include <QCoroTask>

#include <functional>

class QWidget;

// The front-desk dialogs the CRM header opens. They live in a workspace the owner's does not
// include, so the composition root fills these in; an unset one leaves its button inert.
struct OwnerCrmFrontDesk {
    std::function<QCoro::Task<>(QWidget* context, ProviderContainer& ref)> joinQrCode;
    std::function<void(QWidget* context, ProviderContainer& ref)> qrReader;
    std::function<QCoro::Task<>(QWidget* context, ProviderContainer& ref)> registrationWizard;
};

extern const Provider<OwnerCrmFrontDesk> ownerCrmFrontDeskProvider;
