// Jumping waits: the time a wait asks for passes on every clock the program reads, without
// being spent.
#include "sim/jumping_clock.h"

#include <gtest/gtest.h>

#include "common/host_files.h"
#include "config/profile_file.h"
#include "machine.h"
#include "sim/driver/sim_nv_driver.h"
#include "support/fakes.h"
#include "support/test_machine.h"

namespace kestrone::test {
namespace {

// One wait: the local time before it, its length in milliseconds and the local time expected after
// it.
struct JumpCase {
    const char* name;
    LocalTime start;
    uint32_t wait;
    LocalTime after;
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class JumpingClockTest : public ::testing::TestWithParam<JumpCase> {};

TEST_P(JumpingClockTest, AWaitMovesEveryReadingOnWithoutSpendingTime) {
    const JumpCase& c = GetParam();
    auto owned = std::make_unique<ManualClock>();
    // The jumping clock takes ownership of the manual one, so this reference is kept to set and
    // inspect it. It is valid as long as the jumping clock lives.
    ManualClock& real = *owned;
    real.SetLocalTime(c.start);
    JumpingClock clock(std::move(owned));
    const int64_t counter = clock.QueryPerformanceCounter();
    const int64_t boot = clock.SinceBootMillis();

    clock.Sleep(c.wait);

    // An empty list shows that the wait was not handed on to the clock underneath.
    EXPECT_TRUE(real.sleeps.empty());
    // Milliseconds become counter ticks. Widening the wait to 64 bits first keeps the product from
    // wrapping.
    EXPECT_EQ(clock.QueryPerformanceCounter() - counter,
              int64_t{c.wait} * ManualClock::kFrequency / 1000);
    EXPECT_EQ(clock.SinceBootMillis() - boot, c.wait);
    const LocalTime t = clock.GetLocalTime();
    EXPECT_EQ(
        std::vector<int>(
            {t.year, t.month, t.day, t.dayOfWeek, t.hour, t.minute, t.second, t.milliseconds}),
        std::vector<int>({c.after.year, c.after.month, c.after.day, c.after.dayOfWeek, c.after.hour,
                          c.after.minute, c.after.second, c.after.milliseconds}));
}

// The cases carry further each time: within a second, into the next minute (59.900 s + 1000 ms =
// 0.900 s of minute 31), and across day, month and year (23:59:59.800 + 400 ms = 00:00:00.200),
// where the weekday moves from 4 to 5.
INSTANTIATE_TEST_SUITE_P(Waits, JumpingClockTest,
                         ::testing::Values(JumpCase{"WithinASecond",
                                                    {2026, 12, 15, 2, 10, 30, 0, 100},
                                                    250,
                                                    {2026, 12, 15, 2, 10, 30, 0, 350}},
                                           JumpCase{"TheDriversStartWait",
                                                    {2026, 12, 15, 2, 10, 30, 59, 900},
                                                    1000,
                                                    {2026, 12, 15, 2, 10, 31, 0, 900}},
                                           JumpCase{"IntoTheNewYear",
                                                    {2026, 12, 31, 4, 23, 59, 59, 800},
                                                    400,
                                                    {2027, 1, 1, 5, 0, 0, 0, 200}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Only a description that asks for jumps gets them; the shipped machine waits really.
TEST(JumpingWaitsTest, TheMachineDescriptionChoosesTheWaits) {
    for (const char* waits : {"", "real", "jump"}) {
        SCOPED_TRACE(waits);
        TempProgramFolder folder;
        // For the empty string no key is written, which tests the default. The file has to be
        // ready before the machine is opened, since that is when it is read.
        if (*waits)
            CProfileFile(folder.sim() + "/machine.ini", &PlainFiles())
                .WriteString("Clock", "Waits", waits);
        std::string error;
        auto machine = OpenSimMachine(folder.sim(), &error);
        ASSERT_TRUE(machine) << error;
        // The machine's clock is a wrapper, so the choice shows in the clock inside it.
        auto* driverClock = dynamic_cast<SimDriverClock*>(machine->clock.get());
        ASSERT_TRUE(driverClock);
        EXPECT_EQ(dynamic_cast<JumpingClock*>(driverClock->inner()) != nullptr,
                  std::string(waits) == "jump");
    }
}

}  // namespace
}  // namespace kestrone::test
