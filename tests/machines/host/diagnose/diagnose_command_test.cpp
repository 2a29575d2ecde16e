// kestrone-monitor --diagnose on the computer the tests run on: it has none of the maker's
// cards, so the diagnosis says so and ends with a failure status, leaving the user's folders
// as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace kestrone::test {
namespace {

struct Finished {
    int status = -1;
    std::string out, err;
};

Finished Monitor(const TempDir& dir, const std::string& arguments) {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + dir.path() +
                                "/data XDG_CONFIG_HOME=" + dir.path() +
                                "/config XDG_STATE_HOME=" + dir.path() +
                                "/state KESTRONE_SYSTEM_CONFIG=" + dir.file("kestrone.conf") + " " +
                                ProgramPath("kestrone-monitor") + " " + arguments + " >" +
                                dir.file("out") + " 2>" + dir.file("err");
    Finished run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFileText(dir.file("out"));
    run.err = ReadFileText(dir.file("err"));
    return run;
}

TEST(DiagnoseCommand, SaysWhatIsMissingAndWritesNothing) {
    TempDir dir;
    WriteFileText(dir.file("kestrone.conf"), "[Power]\nPowerOff=forbid\n");
    const Finished run = Monitor(dir, "--machine=host --diagnose");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.out.rfind("card:          no NVIDIA display card of maker d7a0 (Dravo)", 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find("\nstore:         " + dir.path() +
                           "/data/kestrone/registry.db: would be made at first start\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\ndisplay:       none (DISPLAY is not set)"), std::string::npos);
    EXPECT_NE(run.out.find("\npower-off:     forbidden: Power-off is forbidden by " +
                           dir.file("kestrone.conf") + " ([Power] PowerOff=forbid).\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nThe program cannot watch the card: see card.\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/data"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/state"));
}

TEST(DiagnoseCommand, LooksAtThisComputerOnly) {
    TempDir dir;
    const Finished run = Monitor(dir, "--machine=sim --diagnose");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.rfind("kestrone-monitor: --diagnose looks at this computer: use it with "
                            "--machine=host\n",
                            0),
              0u)
        << run.err;
    EXPECT_NE(Monitor(dir, "--help").out.find("--diagnose"), std::string::npos);
}

}  // namespace
}  // namespace kestrone::test
