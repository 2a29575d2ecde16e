#pragma once

#include <QString>

namespace kestrone {

// The value labels of the warning and fan pages, and the numbers read back from them. Numbers
// are written and read with a dot for the decimals whatever the user's locale: OK reads a label
// back, so it must read exactly what it shows.

// A double truncated toward zero, held inside the int range (settings come from the registry as
// 32-bit unsigned numbers, which need not fit an int).
int TruncToInt(double value);
// The nearest int, held inside the int range as TruncToInt.
int RoundToInt(double value);

// "%d C/ %d F": the Celsius figure truncated, the Fahrenheit figure computed from the double and
// then truncated (37 reads "37 C/ 98 F").
QString CelsiusFahrenheitText(double celsius);

// "%1.2f" of a voltage ("1.50").
QString VoltsText(double volts);

// The leading decimal integer of a text (white space skipped, an optional sign); 0 when there is
// none. Held inside the int range.
int LeadingInt(const QString& text);

// The leading decimal number of a text (white space skipped, an optional sign, digits with an
// optional fraction); 0 when there is none.
double LeadingDouble(const QString& text);

}  // namespace kestrone
