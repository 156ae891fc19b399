// User and GymInfo from any map: a clean ModelError or a user whose stored form reads back
// the same.
#include "core/models/user.h"
#include "fuzz_support.h"

#include <cstdlib>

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
    fuzz::readOrRefuse([&] {
        const User u = User::fromJson(*map);
        // The stored form is what the next start reads: it must give the same user.
        const User again = User::fromJson(u.toJson());
        if (again.id != u.id || again.username != u.username || again.gyms != u.gyms ||
            again.token != u.token)
            std::abort();
    });
    fuzz::readOrRefuse([&] { (void)User::fromLoginResponse(*map); });
    fuzz::readOrRefuse([&] { (void)GymInfo::fromJson(*map).toJson(); });
    return 0;
}
