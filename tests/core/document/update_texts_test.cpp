/*
 * Pins down the exact wording of the texts made from readings: clocks, fans, voltages,
 * temperatures, the status and the alert line. The functions are called directly with plain
 * values, mostly from tables of input and expected text. The last test repeats some of the checks
 * under a locale with a decimal comma.
 */
#include "document/update_texts.h"

#include <gtest/gtest.h>

#include <clocale>
#include <tuple>

namespace kestrone {
namespace {

TEST(UpdateTexts, Readouts) {
    EXPECT_EQ(ClockText(400), "400\nMHz");
    EXPECT_EQ(ClockText(65535), "65535\nMHz");
    // The fraction is dropped, so 1.9 is still "Middle". Levels outside the three names give no
    // text, even one far too large for an integer.
    const std::pair<double, const char*> levels[] = {
        {0.0, "Low"}, {0.9, "Low"}, {1.0, "Middle"}, {1.9, "Middle"}, {2.0, "High"},
        {3.0, nullptr}, {-1.0, nullptr}, {1e300, nullptr},
    };
    for (auto [level, text] : levels) {
        auto got = FanLevelText(level);
        EXPECT_EQ(got.has_value(), text != nullptr) << level;
        if (got && text) {
            EXPECT_EQ(*got, text) << level;
        }
    }
    // Speeds are rounded, 2949.6 to 2950, and an absurdly large one reads as stopped, just like 0.
    const std::tuple<int, double, const char*> speeds[] = {
        {2, 3200, "Fan 2: 3200 RPM"}, {3, 2949.6, "Fan 3: 2950 RPM"},
        {2, 0, "Fan 2: stopped"},     {3, 1e300, "Fan 3: stopped"},
    };
    for (auto [fan, rpm, text] : speeds) EXPECT_EQ(FanSpeedText(fan, rpm), text) << rpm;
    EXPECT_EQ(VoltText(1.5), "1.50V");
    EXPECT_EQ(VoltText(1.396), "1.40V");
}

TEST(UpdateTexts, TemperatureInBothLanguageForms) {
    // Celsius is truncated first and Fahrenheit computed from the result: 45.7 gives 45 and then
    // 113, where 45.7 itself would give 114. The literals are split after \xB0 because C and F are
    // hex digits and would be taken into the escape.
    const std::tuple<double, const char*, std::string> cases[] = {
        {45.7, "ENU", "45\xC2\xB0" "C\n113\xC2\xB0" "F"},  // the degree sign, U+00B0
        {45.7, "DEU", "45 C\n113 F"},
        {45.7, "", "45 C\n113 F"},
        {46.0, "ENU", "46\xC2\xB0" "C\n114\xC2\xB0" "F"},  // 114.8 truncated
        {-0.5, "XXX", "0 C\n32 F"},
        {-10.0, "DEU", "-10 C\n14 F"},
    };
    for (const auto& [c, lang, text] : cases) EXPECT_EQ(TemperatureText(c, lang), text) << c << lang;
}

TEST(UpdateTexts, StatusNamesEveryReadingOutOfRange) {
    // The flags come as AGP, NVVDD, temperature, but the text names the temperature first.
    const std::tuple<bool, bool, bool, const char*> cases[] = {
        {false, false, false, "Video Card Normal"},
        {false, true, false, "NVVDD abnormal!"},
        {true, false, false, "AGP VDDQ abnormal!"},
        {false, false, true, "Temperature abnormal!"},
        {true, true, true, "Temperature AGP VDDQ NVVDD abnormal!"},
        {true, false, true, "Temperature AGP VDDQ abnormal!"},
    };
    for (auto [agp, nv, temp, text] : cases) EXPECT_EQ(StatusText({agp, nv, temp}), text);
}

TEST(UpdateTexts, AlertLine) {
    // The fourth and the last value do not show up in the line; month, day and time are padded to
    // two digits.
    LocalTime t{2003, 6, 2, 1, 14, 5, 9, 0};
    // The temperature takes up three places, hence the space before 92 and none before 101 further
    // down.
    EXPECT_EQ(AlertLine(t, "Temperature abnormal!", {false, false, true}, 1.5, 1.4, 92.4),
              "2003/06/02, 14:05:09, Temperature abnormal!, Temp: 92");
    EXPECT_EQ(AlertLine(t, "NVVDD abnormal!", {false, true, false}, 1.5, 1.456, 50),
              "2003/06/02, 14:05:09, NVVDD abnormal!, NVVDD:1.46");
    EXPECT_EQ(AlertLine(t, "Temperature AGP VDDQ NVVDD abnormal!", {true, true, true}, 1.71, 1.2, 101),
              "2003/06/02, 14:05:09, Temperature AGP VDDQ NVVDD abnormal!, AGP VDDQ:1.71, NVVDD:1.20, Temp:101");
    EXPECT_EQ(AlertLine(t, "Video Card Normal", {}, 1.5, 1.4, 50), "2003/06/02, 14:05:09, Video Card Normal");
}

}  // namespace
}  // namespace kestrone

namespace kestrone {
namespace {

TEST(UpdateTexts, NumbersDoNotFollowTheUserLocale) {
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
    const char* set = nullptr;
    // Locale names differ between systems, so the first one that setlocale accepts is used.
    for (const char* l : locales)
        if ((set = std::setlocale(LC_NUMERIC, l))) break;
    if (!set) GTEST_SKIP() << "no locale with a decimal comma installed";
    const std::tuple<int, double, const char*> speeds[] = {
        {2, 3200, "Fan 2: 3200 RPM"}, {3, 2949.6, "Fan 3: 2950 RPM"},
        {2, 0, "Fan 2: stopped"},     {3, 1e300, "Fan 3: stopped"},
    };
    for (auto [fan, rpm, text] : speeds) EXPECT_EQ(FanSpeedText(fan, rpm), text) << rpm;
    EXPECT_EQ(VoltText(1.5), "1.50V");
    LocalTime t{2003, 6, 2, 1, 14, 5, 9, 0};
    EXPECT_EQ(AlertLine(t, "x", {true, true, true}, 1.5, 1.25, 92.4), "2003/06/02, 14:05:09, x, AGP VDDQ:1.50, NVVDD:1.25, Temp: 92");
    // The locale belongs to the whole process and would otherwise stay in force for the tests that
    // follow.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
}  // namespace kestrone
