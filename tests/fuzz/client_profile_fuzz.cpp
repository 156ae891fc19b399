// ClientProfile (with its calendar events and diet progress) and CalendarEvent from any map.
#include "core/models/calendar_event.h"
#include "core/models/client_profile.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quiet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto map = fuzz::mapOf(data, size);
    if (!map)
        return 0;
    fuzz::readOrRefuse([&] { (void)ClientProfile::fromJson(*map); });
    fuzz::readOrRefuse([&] { (void)CalendarEvent::fromJson(*map); });
    return 0;
}
