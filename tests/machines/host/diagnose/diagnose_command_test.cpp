// kestrone-monitor --diagnose on the computer the tests run on: it has none of the maker's
// cards, so the diagnosis says so and ends with a failure status, leaving the user's folders
// as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_machine.h"

namespace kestrone::test {
namespace {

struct Finished {
    int status = -1;
    std::string out, err;
};

Finished Monitor(const TempDir& dir, const std::string& arguments) {
    // The home and the session's runtime folder are the test's, so whatever the sound library
    // or the session bus would write lands where the test sees it.
    const std::string command =
        "env -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER "
        "-u PULSE_RUNTIME_PATH -u CANBERRA_DRIVER HOME=" +
        dir.file("home") + " XDG_RUNTIME_DIR=" + dir.file("run") + " XDG_DATA_HOME=" + dir.path() +
        "/data XDG_CONFIG_HOME=" + dir.path() + "/config XDG_STATE_HOME=" + dir.path() +
        "/state KESTRONE_SYSTEM_CONFIG=" + dir.file("kestrone.conf") + " " +
        ProgramPath("kestrone-monitor") + " " + arguments + " >" + dir.file("out") + " 2>" +
        dir.file("err");
    Finished run;
    const int status = std::system(command.c_str());
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadFileText(dir.file("out"));
    run.err = ReadFileText(dir.file("err"));
    return run;
}

// Every file and folder below `root`, but for `except`.
std::vector<std::string> Tree(const std::string& root, const std::vector<std::string>& except) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = e.path().lexically_relative(root).string();
        if (std::find(except.begin(), except.end(), name) == except.end()) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(DiagnoseCommand, SaysWhatIsMissingAndWritesNothing) {
    TempDir dir;
    WriteFileText(dir.file("kestrone.conf"), "[Power]\nPowerOff=forbid\n");
    std::filesystem::create_directory(dir.file("home"));
    std::filesystem::create_directory(dir.file("run"));
    std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all);
    const Finished run = Monitor(dir, "--machine=host --diagnose");
    // Not even the sound check: connecting makes the sound library write its runtime folder.
    EXPECT_EQ(Tree(dir.path(), {"out", "err", "kestrone.conf"}),
              (std::vector<std::string>{"home", "run"}));
    EXPECT_NE(run.out.find("\nsound:         no sound service (PulseAudio, or PipeWire's "
                           "pipewire-pulse): nothing listens at " +
                           dir.file("run") + "/pulse/native"),
              std::string::npos)
        << run.out;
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
