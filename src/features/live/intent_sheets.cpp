#include "features/live/intent_sheets.h"

const Provider<IntentSheets> intentSheetsProvider{
    QStringLiteral("intentSheetsProvider"),
    [](ProviderContainer&) { return std::make_shared<IntentSheets>(); }};
