/*
 * Supplies one block of registry export text that tests import to give a monitor its stored
 * settings. The "save" branch holds the working values and the "Default" branch holds differing
 * values for some of the same items, so a test can tell which branch a value came from: Temp1 is
 * limited to 0..90 in the first and 5..85 in the second.
 */
#include <gtest/gtest.h>

#include "monitor_test_util.h"

namespace kestrone::test {

// Dwords are hexadecimal and the switches are single bytes. Voltage limits are raw counts of 8 mV
// at the pin: for Volt1, af is 175, or 1.4 V, and c8 is 200, or 1.6 V. Equal R1 and R2 double the
// step for Volt3, so bb, 187, is 2.992 V. The Addr and limit addresses must agree with the testreg
// constants in the header, or tests would set registers the monitor does not read. The raw string
// opens directly with the format line, leaving no blank line before it.
std::string TestSettingsReg() {
    return R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save]
"ChipID"=dword:0000005c
"FanDiv"=dword:00000002
"FanDivAddr"=dword:00000047
"Time"=dword:00001234

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\FAN1]
"Addr"=dword:00000060
"Enable"=hex:01
"EnableWarning"=hex:01
"ShotDown"=hex:00
"SmartFAN"=hex:01
"Beep"=hex:00
"LoLimitAddr"=dword:00000061
"LoBound"=dword:00000a8c
"LoLimit"=dword:00000bb8
"HiTemp"=dword:0000003c
"LoTemp"=dword:00000028
"HiSpeed"=dword:000000f0
"MidSpeed"=dword:000000a0
"LoSpeed"=dword:00000060

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\FAN2]
"Addr"=dword:00000062
"Enable"=hex:01
"EnableWarning"=hex:00
"ShotDown"=hex:00
"Beep"=hex:00
"LoLimitAddr"=dword:00000063
"LoBound"=dword:00000a8c
"LoLimit"=dword:00000bb8
"HiTemp"=dword:00000000
"LoTemp"=dword:00000000

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\Temp1]
"Addr"=dword:00000064
"Enable"=hex:01
"EnableWarning"=hex:01
"ShotDown"=hex:01
"Beep"=hex:01
"LoLimitAddr"=dword:00000066
"HiLimitAddr"=dword:00000065
"LoBound"=dword:00000000
"HiBound"=dword:0000007f
"LoLimit"=dword:00000000
"HiLimit"=dword:0000005a

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\Volt1]
"Addr"=dword:00000068
"Enable"=hex:01
"EnableWarning"=hex:01
"ShotDown"=hex:01
"Beep"=hex:01
"LoLimitAddr"=dword:0000006a
"HiLimitAddr"=dword:00000069
"R1"=dword:00000000
"R2"=dword:00000001
"LoBound"=dword:00000096
"HiBound"=dword:000000e1
"LoLimit"=dword:000000af
"HiLimit"=dword:000000c8

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\Volt2]
"Addr"=dword:0000006b
"Enable"=hex:01
"EnableWarning"=hex:01
"ShotDown"=hex:01
"Beep"=hex:01
"LoLimitAddr"=dword:0000006d
"HiLimitAddr"=dword:0000006c
"R1"=dword:00000000
"R2"=dword:00000001
"LoBound"=dword:00000096
"HiBound"=dword:000000e1
"LoLimit"=dword:000000af
"HiLimit"=dword:000000c8

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\save\Volt3]
"Addr"=dword:0000006e
"Enable"=hex:01
"EnableWarning"=hex:00
"ShotDown"=hex:00
"Beep"=hex:00
"LoLimitAddr"=dword:00000070
"HiLimitAddr"=dword:0000006f
"R1"=dword:0000000a
"R2"=dword:0000000a
"LoBound"=dword:000000af
"HiBound"=dword:000000ed
"LoLimit"=dword:000000bb
"HiLimit"=dword:000000e1

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\Default\FAN1]
"HiTemp"=dword:00000041
"LoTemp"=dword:0000002d

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\Default\Temp1]
"LoLimit"=dword:00000005
"HiLimit"=dword:00000055

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\Default\Volt1]
"LoLimit"=dword:000000b4
"HiLimit"=dword:000000c3

[HKEY_LOCAL_MACHINE\Software\Dravo\Ostrevan\2C58\Default\Volt3]
"LoLimit"=dword:000000c8
"HiLimit"=dword:000000dc
)";
}

}  // namespace kestrone::test
