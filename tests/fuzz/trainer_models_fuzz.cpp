// TrainerProfile (with its clients and events), TrainerClient and TrainerEvent from any map.
#include "core/models/trainer_models.h"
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
    fuzz::readOrRefuse([&] { (void)TrainerProfile::fromJson(*map); });
    fuzz::readOrRefuse([&] { (void)TrainerClient::fromJson(*map); });
    fuzz::readOrRefuse([&] { (void)TrainerEvent::fromJson(*map).date; });
    return 0;
}
