// Objects made on the stack take the one port they use; without it (a machine that has none)
// they answer as if nothing were there, and never reach for another machine's.
#include <gtest/gtest.h>

#include "adapter/file_version_info.h"
#include "config/os_version.h"
#include "config/profile_file.h"
#include "config/system_variables.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

TEST(WithoutPorts, ValueObjectsAnswerEmptyEvenWhileAMachineIsInstalled) {
    test::TestMachine m;  // installed: none of these may fall back on it
    m.os.moduleFileName = m.dir.file("kestrone");
    m.os.langId = 0x0407;
    const std::string ini = m.dir.file("t.ini");
    test::WriteFileText(ini, "[A]\nx=1\n");

    CProfileFile file(ini, nullptr);
    EXPECT_EQ(file.ReadString("A", "x", "none"), "none");
    EXPECT_EQ(file.ReadInt("A", "x", -1), -1);
    EXPECT_FALSE(file.Write("A", "x", "2"));
    EXPECT_EQ(test::ReadFileText(ini), "[A]\nx=1\n");

    const CSystemVariables variables(nullptr);
    EXPECT_EQ(variables.Expand("<Path>/<Lang>"), "/");
    EXPECT_EQ(variables.Expand("<Path"), "");
    EXPECT_EQ(m.os.lastError, 0u);  // the syntax error is told to no machine
    EXPECT_EQ(GetLanguageCode(nullptr), "");

    const COSVersion version(nullptr);
    EXPECT_FALSE(version.is9x() || version.isNT());
    EXPECT_EQ(version.Info().dwOSVersionInfoSize, sizeof(OSVERSIONINFOA));
    const CPlatformInfo platform(nullptr);
    EXPECT_TRUE(platform.isWin32s());  // the record of no platform at all

    CFileVersionInfo info(nullptr);
    EXPECT_FALSE(info.Read(ini));
}

// The same objects with the machine's ports see the machine.
TEST(WithoutPorts, WithTheirPortTheySeeTheMachine) {
    test::TestMachine m;
    m.os.moduleFileName = m.dir.file("kestrone");
    m.os.langId = 0x0407;
    const std::string ini = m.dir.file("t.ini");
    test::WriteFileText(ini, "[A]\nx=1\n");
    EXPECT_EQ(CProfileFile(ini, &m.files).ReadInt("A", "x", -1), 1);
    EXPECT_EQ(CSystemVariables(&m.os).Expand("<Path>/<Lang>"), m.dir.path() + "/DEU");
    EXPECT_EQ(GetLanguageCode(&m.os), "DEU");
}

}  // namespace
}  // namespace kestrone
