// The host shell starts the desktop's opener from the PATH and says when it cannot.
#include "common/host_shell.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace kestrone {
namespace {

// PATH set to one folder for the test's duration.
class ScopedPath {
public:
    explicit ScopedPath(const std::string& folder) {
        if (const char* old = std::getenv("PATH")) saved_ = old;
        setenv("PATH", folder.c_str(), 1);
    }
    ~ScopedPath() { setenv("PATH", saved_.c_str(), 1); }

private:
    std::string saved_;
};

TEST(HostShell, SaysWhenTheOpenerCannotBeStarted) {
    enum Opener { kNone, kNotExecutable, kProgram };
    struct Case {
        const char* what;
        Opener opener;  // the xdg-open in the PATH
        bool opened;
        const char* reason;
    };
    const Case cases[] = {
        {"missing", kNone, false, "xdg-open is not installed (package xdg-utils)"},
        {"not executable", kNotExecutable, false, "xdg-open could not be started"},
        // A program that is done at once, with nothing left to read from the folder.
        {"present", kProgram, true, ""},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        const std::string opener = dir.file("xdg-open");
        if (c.opener == kNotExecutable) {
            test::WriteFileText(opener, "#!/bin/sh\n");
            ASSERT_EQ(chmod(opener.c_str(), 0644), 0);
        } else if (c.opener == kProgram) {
            std::filesystem::create_symlink("/bin/true", opener);
        }
        HostShell shell;
        ScopedPath path(dir.path());
        const int result = shell.ShellExecute("open", "https://kestrone.example/", "");
        EXPECT_EQ(result > 32, c.opened) << c.what << ": " << result;
        EXPECT_EQ(result == kShellNoOpener, c.opener == kNone) << c.what;
        EXPECT_EQ(shell.FailureReason(result), c.reason) << c.what;
        // The log viewer goes the same way.
        EXPECT_EQ(shell.ShellExecute("open", "notepad.exe", dir.file("Error.log")), result)
            << c.what;
    }
}

}  // namespace
}  // namespace kestrone
