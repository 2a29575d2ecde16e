// The program's own page templates and the help packages' copies, which the pages are built
// from, agree control by control.
#include <gtest/gtest.h>

#include <QResource>

#include "dialogs/dialog_builder.h"
#include "pages/page_table.h"
#include "pages/templates/program_templates.h"
#include "support/test_machine.h"

namespace kestrone {
namespace {

// Parses every template in kPages twice, once from the program's own resources and once from a
// help package, and compares the results field by field. The two packages take turns under one
// resource root, so each is registered, walked and unregistered before the next.
TEST(ProgramTemplates, AgreeWithEveryHelpPackageControlByControl) {
    for (const char* package : {"KSTHLPENU.rcc", "KSTHLPDEU.rcc"}) {
        const QString file = QString::fromStdString(test::ProgramPath(package));
        const QString root = QStringLiteral("/template-check");
        ASSERT_TRUE(QResource::registerResource(file, root)) << package;
        for (const PageEntry& entry : kPages) {
            const int id = entry.templateId;
            SCOPED_TRACE(std::string(package) + " template " + std::to_string(id));
            DialogTemplate mine, theirs;
            std::string error;
            ASSERT_TRUE(LoadDialogTemplateResource(ProgramTemplatePath(id), id, mine, error))
                << error;
            // With id 138 this opens ":/template-check/templates/138.rc"; the private root keeps
            // the package's files apart from the program's own resources.
            ASSERT_TRUE(LoadDialogTemplateResource(
                QStringLiteral(":%1/templates/%2.rc").arg(root).arg(id), id, theirs, error))
                << error;
            EXPECT_EQ(std::tie(mine.x, mine.y, mine.cx, mine.cy, mine.style, mine.fontPoints,
                               mine.fontFace),
                      std::tie(theirs.x, theirs.y, theirs.cx, theirs.cy, theirs.style,
                               theirs.fontPoints, theirs.fontFace));
            // Fatal on purpose: the loop below indexes both lists by the length of the first, so a
            // shorter second list would be read past its end.
            ASSERT_EQ(mine.controls.size(), theirs.controls.size());
            for (size_t i = 0; i < mine.controls.size(); ++i) {
                const DialogControl& a = mine.controls[i];
                const DialogControl& b = theirs.controls[i];
                EXPECT_EQ(std::tie(a.id, a.kind, a.className, a.text, a.x, a.y, a.cx, a.cy, a.style,
                                   a.exStyle),
                          std::tie(b.id, b.kind, b.className, b.text, b.x, b.y, b.cx, b.cy, b.style,
                                   b.exStyle))
                    << "control " << i << " (id " << a.id << ")";
            }
        }
        // Qt matches the registration by file and root, so both must be the same as above.
        EXPECT_TRUE(QResource::unregisterResource(file, root)) << package;
    }
}

}  // namespace
}  // namespace kestrone
