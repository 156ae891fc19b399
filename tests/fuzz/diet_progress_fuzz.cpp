// DietProgress, DietItem and MacroValue from any map.
#include "core/models/diet_progress.h"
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
    // Each model reads the map in a call of its own, so a ModelError from one does not keep the
    // next from being tried.
    fuzz::readOrRefuse([&] { (void)DietProgress::fromJson(*map); });
    fuzz::readOrRefuse([&] { (void)DietItem::fromJson(*map); });
    fuzz::readOrRefuse([&] { (void)MacroValue::fromJson(*map); });
    return 0;
}
