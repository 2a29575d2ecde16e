// The web-site key and "Check Log File" say so when the desktop cannot open what they ask for.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>

#include "adapter/build_settings.h"
#include "window/kestrone_view.h"
#include "controls/control_id.h"
#include "support_qt/window_fixture.h"

namespace kestrone {
namespace {

// Runs two callers against three shell answers, six runs in all, each with a machine and window of
// its own. The shell's result and reason are set after the window has started and before the
// caller acts. The caller returns the target it asked for, and that string is built into the
// expected message. An answer leads either to no message or to exactly one, whose text, caption
// and icon are checked.
TEST(OpenFailure, BothCallersNameWhatIsMissing) {
    struct Caller {
        const char* what;
        std::function<std::string(test::WindowMachine&)> open;  // gives the target
    };
    const Caller callers[] = {
        {"web link",
         [](test::WindowMachine& w) {
             w.frame->View()->OnSkinCommand(skin_cmd::kWebLink);
             return std::string(kWebLinkAddress);
         }},
        {"Check Log File",
         [](test::WindowMachine& w) {
             CKestroneView* view = w.frame->View();
             view->OnSkinCommand(skin_cmd::kNormalSetting);
             view->FinishSlide();
             FindControl<QAbstractButton>(view->Page(page::kPreferences), 3)->click();
             return w.doc->m_ErrorLog.GetPath();
         }},
    };
    struct Answer {
        int result;
        const char* reason;
        const char* said;  // after "Cannot open <target>: "; nullptr for no message
    };
    // With kShellNoOpener the shell's own reason is repeated with a full stop added; with 2 and no
    // reason a general sentence takes its place.
    const Answer answers[] = {
        {42, "", nullptr},
        {kShellNoOpener, "xdg-open is not installed (package xdg-utils)",
         "xdg-open is not installed (package xdg-utils)."},
        {2, "", "the desktop could not start a program for it."},
    };
    for (const Caller& c : callers) {
        for (const Answer& a : answers) {
            test::WindowMachine w;
            ASSERT_TRUE(w.StartWindow());
            w.machine.shell.result = a.result;
            w.machine.shell.reason = a.reason;
            const std::string target = c.open(w);
            // The shell must be reached once even when it fails, which catches a message shown
            // without trying.
            ASSERT_EQ(w.machine.shell.opens.size(), 1u) << c.what;
            const auto& shown = w.machine.messages.shown;
            if (!a.said) {
                EXPECT_TRUE(shown.empty()) << c.what;
                continue;
            }
            // Asserted rather than expected, because shown[0] below would read past an empty list.
            ASSERT_EQ(shown.size(), 1u) << c.what << " " << a.result;
            EXPECT_EQ(shown[0].text, "Cannot open " + target + ": " + a.said) << c.what;
            EXPECT_EQ(shown[0].caption, "Kestrone");
            EXPECT_EQ(shown[0].type, MB_ICONEXCLAMATION);
        }
    }
}

}  // namespace
}  // namespace kestrone
