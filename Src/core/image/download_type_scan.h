#pragma once
// The options dialog's scan of the image path: which download types the
// image allows, and which of them to select. Silent: an image that cannot be
// read leaves every choice disabled.
#include <optional>
#include <string>

namespace zor {

struct DownloadTypeChoices {
  bool ap = false;       // a type 3-6 entry exists
  bool modem = false;    // a type 7-12 entry exists
  bool apModem = false;  // both
  // kTypeAp, kTypeModem or kTypeApModem; nothing when no choice is enabled.
  std::optional<int> selected;
};

// `storedType` is the setting DownloadType; it is selected when all three
// choices are enabled, otherwise the only enabled one is.
DownloadTypeChoices scanDownloadTypes(const std::string& imagePath, int storedType);

}  // namespace zor
