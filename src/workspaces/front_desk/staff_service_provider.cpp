#include "workspaces/front_desk/staff_service_provider.h"

#include "core/state/api_service_provider.h"
#include "workspaces/front_desk/staff_service.h"

const Provider<StaffService> staffServiceProvider =
    apiServiceProvider<StaffService>("staffServiceProvider");
