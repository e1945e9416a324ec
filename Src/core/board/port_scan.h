#pragma once
// Port discovery: the phones' USB virtual serial ports are the serial devices
// whose device name begins with "\Device\VQ_COM" (compared without regard to
// case); their port names come from the system's serial device map.
#include <string>
#include <string_view>
#include <vector>

namespace zor {

inline constexpr std::string_view kPhonePortPrefix = "\\Device\\VQ_COM";

bool isPhonePortDevice(std::string_view deviceName);
// Port names compare without regard to case: "com12" is "COM12".
bool samePortName(std::string_view a, std::string_view b);

// Port names of the phone ports present now, in the map's order. *opened
// tells whether the map could be read at all.
std::vector<std::string> listPhonePorts(bool* opened = nullptr);

}  // namespace zor
