// The monitor chips named as they name themselves: each part of the table by its datasheet's
// identification registers, the parts that must never be taken for one, and the monitor that
// writes nothing to a chip until it has named itself.
#include "monitor/chip_identity.h"

#include <gtest/gtest.h>

#include "monitor_test_util.h"
#include "support/chip_models.h"

namespace kestrone::test {
namespace {

using Outcome = ChipIdentification::Outcome;

ChipIdentification Identify(BusDevice& device, uint8_t address,
                            std::optional<CustomChipRule> rule = std::nullopt) {
    return IdentifyChip([&](uint8_t reg, uint8_t* v) { return device.Read(reg, v); }, address,
                        rule);
}

TEST(ChipIdentity, EachPartNamesItselfAndNothingElsePasses) {
    const struct {
        const char* device;
        uint8_t address;    // where it sits and is asked
        uint8_t bank;       // 0x4E as the BIOS left it; 0xFF: as at power-on
        const char* named;  // null: refused
    } cases[] = {
        {"W83781D", 0x2D, 0xFF, "W83781D"},
        {"W83782D", 0x2E, 0xFF, "W83782D"},
        {"W83782D", 0x2E, 0x00, "W83782D"},  // HBACS clear: 0x4F shows the low byte 0xA3
        {"W83782D", 0x2E, 0x82, nullptr},    // bank 2: its chip id is not at 0x58
        {"W83783S", 0x2D, 0xFF, "W83783S"},
        {"W83783S", 0x2E, 0xFF, nullptr},  // that part only ever sits at 0x2D
        {"AS99127F", 0x2E, 0xFF, "AS99127F"},
        {"AS99127F", 0x2E, 0x00, "AS99127F"},  // low byte 0xC3
        {"AS99127F-2", 0x2F, 0xFF, "AS99127F rev. 2"},
        {"LM78", 0x2E, 0xFF, "LM78"},
        {"LM78-J", 0x29, 0xFF, "LM78-J"},
        {"LM79", 0x2E, 0xFF, "LM79"},
        {"LM90", 0x4C, 0xFF, nullptr},
        {"LM90", 0x2E, 0xFF, nullptr},
        {"EEPROM", 0x2E, 0xFF, nullptr},
        {"Echo", 0x2E, 0xFF, nullptr},
        {"AllFF", 0x2E, 0xFF, nullptr},
        {"Unknown", 0x2E, 0xFF, nullptr},
    };
    for (const auto& c : cases) {
        auto device = MakeBusDevice(c.device, c.address);
        ASSERT_TRUE(device) << c.device;
        if (c.bank != 0xFF) device->Write(0x4E, c.bank);
        const int before = device->writes;
        const ChipIdentification id = Identify(*device, c.address);
        EXPECT_EQ(device->writes, before) << c.device << ": identification wrote";
        if (c.named) {
            EXPECT_EQ(id.outcome, Outcome::kIdentified) << c.device << ": " << id.Describe();
            ASSERT_TRUE(id.chip) << c.device;
            EXPECT_STREQ(id.chip->name, c.named);
        } else {
            EXPECT_EQ(id.outcome, Outcome::kForeign) << c.device << " taken as " << id.Describe();
            EXPECT_FALSE(id.why.empty()) << c.device;
        }
    }
}

TEST(ChipIdentity, AChipAtAnotherAddressThanItsOwnIsNotTaken) {
    // A Winbond part whose address register names 0x2D, asked at 0x2E: a second chip of the
    // same kind, or a bus that mirrors addresses.
    auto chip = MakeBusDevice("W83782D", 0x2D);
    const ChipIdentification id = Identify(*chip, 0x2E);
    EXPECT_EQ(id.outcome, Outcome::kForeign);
    EXPECT_NE(id.Describe().find("0x48 names 0x2D"), std::string::npos) << id.Describe();
}

TEST(ChipIdentity, NothingAtTheAddressIsNoAnswer) {
    const ChipIdentification id = IdentifyChip([](uint8_t, uint8_t*) { return false; }, 0x2E);
    EXPECT_EQ(id.outcome, Outcome::kNoAnswer);
    EXPECT_EQ(id.Describe(), "nothing answered at address 0x2E");
}

TEST(ChipIdentity, ABoardsOwnRuleTakesAChipTheTableDoesNotKnow) {
    auto unknown = MakeBusDevice("Unknown", 0x2E);
    EXPECT_TRUE(Identify(*unknown, 0x2E, CustomChipRule{0x58, 0x5C}).Identified());
    const ChipIdentification wrong = Identify(*unknown, 0x2E, CustomChipRule{0x58, 0x30});
    EXPECT_EQ(wrong.outcome, Outcome::kForeign);
    EXPECT_NE(wrong.why.find("reads 0x5C"), std::string::npos) << wrong.why;
    // 0xFF is what an empty bus reads: no rule.
    auto floating = MakeBusDevice("AllFF", 0x2E);
    EXPECT_FALSE(Identify(*floating, 0x2E, CustomChipRule{0x58, 0xFF}).Identified());
}

TEST(ChipIdentity, EveryRowOfTheTableStatesItsFact) {
    for (const KnownChip& chip : KnownChips()) {
        EXPECT_NE(std::string(chip.fact).find("0x"), std::string::npos) << chip.name;
        EXPECT_LE(chip.firstAddress, chip.lastAddress) << chip.name;
    }
}

// The monitor on a chip that is none of the table's: it is read for its identity only.
class ForeignChipTest : public SimMonitorTest {
protected:
    static simchip::Scenario Foreign() {
        simchip::Scenario s;
        s.type = "Unknown";
        return s;
    }
    ForeignChipTest() : SimMonitorTest(Foreign()) { machine.Import(TestSettingsReg()); }
};

TEST_F(ForeignChipTest, ItGetsNoLimitNoDutyAndNoExitDuty) {
    auto m = MakeMonitor();
    ASSERT_EQ(m->Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);
    for (int poll = 0; poll < 70; ++poll) {
        machine.clock.Advance(1000);
        m->Poll();
    }
    m->Finalize();
    EXPECT_EQ(AllWrites(), 0u);
    EXPECT_FALSE(m->IsChipTaken());
    EXPECT_FALSE(m->IsChipResponding()) << "its readings are not the card's";
    const auto news = m->TakeChipNews();
    ASSERT_EQ(news.size(), 1u) << "said once, not at every retry";
    EXPECT_NE(news[0].find("not a monitor chip Kestrone knows"), std::string::npos) << news[0];
}

TEST_F(ForeignChipTest, TheBoardsRuleInTheSettingsTakesIt) {
    Key().WriteDword(kSettings, "ChipIDRegister", 0x58);
    Key().WriteDword(kSettings, "ChipIDValue", 0x5C);
    auto m = MakeMonitor();
    ASSERT_EQ(m->Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);
    EXPECT_TRUE(m->IsChipTaken());
    EXPECT_EQ(Writes(testreg::kTemp1Hi), 1u);
}

class ChipGateTest : public SimMonitorTest {
protected:
    ChipGateTest() { machine.Import(TestSettingsReg()); }
};

TEST_F(ChipGateTest, AChipThatCannotNameItselfAtStartIsAskedAgainAMinuteLater) {
    SetReg(0x4E, 0x82);  // another bank selected: its id is out of reach without a write
    auto m = MakeMonitor();
    ASSERT_EQ(m->Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);
    EXPECT_FALSE(m->IsChipTaken());
    SetReg(0x4E, 0x80);
    for (int poll = 0; poll < 59; ++poll) {
        machine.clock.Advance(1000);
        m->Poll();
    }
    EXPECT_EQ(AllWrites(), 0u) << "asked again before the minute was up";
    machine.clock.Advance(1000);
    m->Poll();
    EXPECT_TRUE(m->IsChipTaken());
    EXPECT_EQ(Writes(testreg::kTemp1Hi), 1u) << "its limits programmed once it named itself";
    const auto news = m->TakeChipNews();
    ASSERT_EQ(news.size(), 2u);
    EXPECT_NE(news[1].find("answers again: a Winbond W83782D at address 0x2E"), std::string::npos)
        << news[1];
}

TEST_F(ChipGateTest, AChipThatFellSilentNamesItselfAgainBeforeTheNextWrite) {
    auto m = MakeMonitor();
    ASSERT_EQ(m->Initialize(HKEY_LOCAL_MACHINE, kSettings), 0);
    ASSERT_TRUE(m->IsChipTaken());
    Silence(1500);
    machine.clock.Advance(1000);
    m->Poll();
    EXPECT_FALSE(m->IsChipTaken());
    // What answers afterwards is not the chip that was there (an adapter renumbered).
    SetReg(0x48, 0x29);
    const uint32_t before = AllWrites();
    for (int poll = 0; poll < 5; ++poll) {
        machine.clock.Advance(1000);
        m->Poll();
    }
    m->Finalize();
    EXPECT_EQ(AllWrites(), before);
}

}  // namespace
}  // namespace kestrone::test
