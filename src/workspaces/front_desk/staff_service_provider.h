#pragma once

#include "core/platform/provider_decl.h"

#include <QString>

class StaffService;

// The one StaffService of the session, on the API client read once from apiClientProvider.
extern const Provider<StaffService> staffServiceProvider;

class WriteIntents;
// The desk's writes that several screens can make for one member (his check-in), by intent.
extern const Provider<WriteIntents> staffWriteIntentsProvider;
// The intent of checking memberId in today.
QString staffCheckInIntent(const QString& memberId);
