/*
 * Converts between sensor or limit values and label text, clamping integers to the int range and
 * reading text without a number as 0.
 */
#include "pages/limit_text.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>

namespace kestrone {

int TruncToInt(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (t <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(t);
}

int RoundToInt(double value) {
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
    return TruncToInt(std::round(value));
}

QString CelsiusFahrenheitText(double celsius) {
    return QStringLiteral("%1 C/ %2 F")
        .arg(TruncToInt(celsius))
        .arg(TruncToInt(celsius * 1.8 + 32));
}

QString VoltsText(double volts) {
    return QString::number(volts, 'f', 2);
}

namespace {
// The text from its first non-blank character, with a leading '+' dropped (from_chars takes
// only '-').
std::string NumberStart(const QString& text) {
    std::string s = text.trimmed().toStdString();
    if (!s.empty() && s[0] == '+') s.erase(0, 1);
    return s;
}
}  // namespace

int LeadingInt(const QString& text) {
    const std::string s = NumberStart(text);
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // On overflow from_chars leaves v at 0, so the sign in the text picks the limit.
    if (ec == std::errc::result_out_of_range) return !s.empty() && s[0] == '-' ? INT_MIN : INT_MAX;
    if (ec != std::errc()) return 0;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

double LeadingDouble(const QString& text) {
    const std::string s = NumberStart(text);
    double v = 0;
    // The fixed format stops before an exponent, so "1e3" reads as 1.
    const auto [end, ec] =
        std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
    // from_chars also accepts "inf" and "nan", hence the finite check.
    if (ec != std::errc() || !std::isfinite(v)) return 0;
    return v;
}

}  // namespace kestrone
