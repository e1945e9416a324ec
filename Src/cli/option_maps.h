/*
 * Maps command-line words to download mode and type constants; each map is built once, on first
 * use.
 */
#pragma once
// Command-line words for the download modes and types.
#include <map>
#include <string>

#include "settings/settings_store.h"

namespace zor::cli {

inline const std::map<std::string, int>& downloadModeWords() {
  static const std::map<std::string, int> words{
      {"usb", kModeUsb}, {"com+usb", kModeComUsb}, {"usb+usb", kModeUsbUsb}};
  return words;
}

inline const std::map<std::string, int>& downloadTypeWords() {
  static const std::map<std::string, int> words{
      {"ap", kTypeAp}, {"modem", kTypeModem}, {"ap+modem", kTypeApModem}};
  return words;
}

}  // namespace zor::cli
