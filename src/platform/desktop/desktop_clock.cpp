#include <chrono>
#include <ctime>

#include "platform/desktop/desktop.h"

namespace desktop {

engine::DateTime SystemClock::Now() const {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto sinceEpoch = duration_cast<milliseconds>(now.time_since_epoch());
    const std::time_t secs = static_cast<std::time_t>(floor<seconds>(sinceEpoch).count());
    const int ms = static_cast<int>(sinceEpoch.count() - static_cast<long long>(secs) * 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    // A leap second (tm_sec 60) has no place in the tick count.
    const int sec = local.tm_sec > 59 ? 59 : local.tm_sec;
    return engine::DateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                       local.tm_hour, local.tm_min, sec, ms);
}

}  // namespace desktop

namespace desktop {

engine::DateTime SystemClock::UtcNow() const {
    using namespace std::chrono;
    // The Unix epoch, 1 January 1970, in ticks since 1 January of year 1.
    constexpr int64_t kEpochTicks = 621355968000000000LL;
    const auto since = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    return engine::DateTime(kEpochTicks + since.count() * 10);
}

}  // namespace desktop
