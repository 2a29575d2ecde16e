// The folders the real machine makes under the user's home are the user's alone (0700);
// folders that were there keep their mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "host/nvgpio/bus_config.h"
#include "machine.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

namespace fs = std::filesystem;

TEST(HostFolders, TheOnesMadeAreTheUsersAlone) {
    // Under this mask a folder made with the usual 0777 would come out as 0755, so a result of
    // 0700 shows that the code asks for it itself.
    const mode_t before = ::umask(022);
    test::TempProgramFolder program;
    test::TempDir home;
    // Stands in for a folder the user already had. Its mode is set explicitly, so the later check
    // does not depend on the mask.
    fs::create_directory(home.file("share"));
    fs::permissions(home.file("share"), fs::perms(0755));
    ProgramLayout layout;
    layout.executable = program.path() + "/kestrone";
    layout.programFolder = program.path();
    layout.hostFolder = home.file("share/kestrone");
    std::string error;
    auto machine = OpenHostMachine(layout, &error);
    ASSERT_TRUE(machine) << error;
    // Neither config nor config/kestrone exists yet, so saving this file has to create both
    // levels, and both are checked below.
    ASSERT_TRUE(nvgpio_host::RememberAdapter(home.file("config/kestrone/nvgpio.ini"), 0x40,
                                             "/dev/i2c-4", "found", &error))
        << error;
    ::umask(before);
    const std::pair<const char*, unsigned> folders[] = {
        {"share", 0755},  // there before: kept
        {"share/kestrone", 0700},
        {"share/kestrone/windows", 0700},
        {"share/kestrone/windows/system32", 0700},
        {"config", 0700},
        {"config/kestrone", 0700},
    };
    for (const auto& [folder, mode] : folders)
        EXPECT_EQ(static_cast<unsigned>(fs::status(home.file(folder)).permissions()), mode)
            << folder;
}

}  // namespace
}  // namespace kestrone
