// The about and news pages on the simulated machine.
#include <gtest/gtest.h>

#include <QAbstractButton>

#include "controls/control_id.h"
#include "controls/transparent_controls.h"
#include "pages/about_page.h"
#include "window/kestrone_view.h"
#include "support_qt/window_fixture.h"

namespace kestrone {
namespace {

// An empty field drops out together with its label and blank line, so no gap is left. Each
// remaining field ends in two line breaks, the last one included, and a card with nothing known
// gives an empty text.
TEST(AboutPage, CardSummaryLeavesOutUnknownFields) {
    VgaInfo all;
    all.modelName = "Talvex FX";
    all.chipType = "GeForce FX 5200";
    all.memorySizeText = "128MB";
    all.driverVersion = "4403";
    all.biosVersion = "4.34.20.54.00";
    VgaInfo two;
    two.modelName = "Talvex FX";
    two.driverVersion = "441";
    const std::pair<VgaInfo, const char*> cases[] = {
        {all,
         "Model Name: Talvex FX\n\nChip type: GeForce FX 5200\n\nMemory Size: 128MB\n\n"
         "Driver Version: 4403\n\nBIOS Version: 4.34.20.54.00\n\n"},
        {two, "Model Name: Talvex FX\n\nDriver Version: 441\n\n"},
        {VgaInfo{}, ""},
    };
    for (const auto& [info, text] : cases) EXPECT_EQ(CardSummary(info).toStdString(), text);
}

TEST(AboutPage, EachOpeningReadsTheCardAgain) {
    test::WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    v->OnSkinCommand(skin_cmd::kLogo);
    // FinishSlide() comes after each opening or closing, before the page is examined or used
    // again.
    v->FinishSlide();
    CSidePage* page = v->Page(page::kAbout);
    ASSERT_FALSE(page->isHidden());
    auto* info = FindControl<CTransparentStatic>(page, 1021);
    ASSERT_NE(info, nullptr);
    // The model name is read from the adapter, while the other four fields are fixed expectations
    // for the simulated card.
    const std::string model = w.doc->m_Adapter.GetVgaInfo()->modelName;
    EXPECT_EQ(info->Text().toStdString(),
              "Model Name: " + model +
                  "\n\nChip type: GeForce FX 5200\n\nMemory Size: 128MB\n\nDriver Version: 4403\n\n"
                  "BIOS Version: 4.34.20.54.00\n\n");

    // A new video BIOS string (as a driver update leaves it) shows at the next opening.
    FindControl<QAbstractButton>(page, 1)->click();
    v->FinishSlide();
    // The page is closed while the value changes, so the new text has to come from the next
    // opening. The info pointer is used again afterwards, which relies on the page keeping its
    // controls between openings.
    w.machine.Import(
        "REGEDIT4\n[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Video\\"
        "{5C3F0A2E-8B1D-4E7A-9C41-2D6B0E8F1A37}\\0000]\n"
        "\"HardwareInformation.BiosString\"=hex:56,00,35,00,2e,00,31,00,00,00\n");
    v->OnSkinCommand(skin_cmd::kLogo);
    v->FinishSlide();
    EXPECT_NE(info->Text().toStdString().find("BIOS Version: V5.1\n\n"), std::string::npos)
        << info->Text().toStdString();
}

TEST(AboutPage, AboutAndNewsCloseOnOkAndOnEscape) {
    test::WindowMachine w;
    ASSERT_TRUE(w.StartWindow());
    CKestroneView* v = w.frame->View();
    for (const auto& [command, templateId] : {std::pair{5005, 141}, std::pair{5004, 142}}) {
        // Each page is opened twice, once for each way of closing, so the second round also shows
        // that it can be reopened.
        for (bool escape : {false, true}) {
            v->OnSkinCommand(command);
            v->FinishSlide();
            CSidePage* page = v->Page(templateId);
            ASSERT_FALSE(page->isHidden()) << command;
            // isVisibleTo(page) asks about the button relative to its page, so windows further up
            // do not influence the answer.
            EXPECT_FALSE(FindControl<QAbstractButton>(page, 2)->isVisibleTo(page)) << command;
            // These pages keep no settings: OK is described as what it does here.
            EXPECT_EQ(FindControl<QAbstractButton>(page, 1)->accessibleDescription(),
                      "Closes this page")
                << command;
            if (escape)
                page->reject();
            else
                FindControl<QAbstractButton>(page, 1)->click();
            v->FinishSlide();
            EXPECT_TRUE(page->isHidden()) << command << escape;
            // Closing must also shut the doors, not just hide the page.
            EXPECT_FALSE(v->DoorsOpen()) << command << escape;
        }
    }
}

}  // namespace
}  // namespace kestrone
