#include "features/live/intent_sheets.h"

#include "core/platform/provider_container.h"

const Provider<IntentSheets> intentSheetsProvider{
    QStringLiteral("intentSheetsProvider"),
    [](ProviderContainer&) { return std::make_shared<IntentSheets>(); }};
