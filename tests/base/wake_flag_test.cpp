#include "base/wake_flag.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace qf {
namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Sleepers rely on being woken instead of looking every few milliseconds: a wake that is lost
// would hold a stop up for the whole sleep.
TEST(WakeFlag, SettingOrANudgeWakesASleeperAtOnce) {
    WakeFlag flag;
    const auto start = Clock::now();
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        flag = true;
    });
    EXPECT_TRUE(flag.SleepFor(60000));
    setter.join();
    EXPECT_LT(MsSince(start), 30000);

    WakeFlag nudged;
    const uint64_t seen = nudged.Nudges();
    nudged.Nudge();  // before the sleep: still counts, as the sleeper looked before it
    EXPECT_FALSE(nudged.SleepFor(60000, seen));

    const auto quiet = Clock::now();
    EXPECT_FALSE(nudged.SleepFor(50));  // nothing new: the whole time
    EXPECT_GE(MsSince(quiet), 45);
}

}  // namespace
}  // namespace qf
