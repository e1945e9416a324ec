/*
 * Opens the image, reads only its header and enables the AP and modem choices from the types of
 * its entries. The stored type is kept only when both sides are present; otherwise the one present
 * side is selected. Boot entries enable nothing.
 */
#include "image/download_type_scan.h"

#include "image/entry_types.h"
#include "image/image_file.h"
#include "settings/settings_store.h"

namespace zor {

DownloadTypeChoices scanDownloadTypes(const std::string& imagePath, int storedType) {
  DownloadTypeChoices choices;
  ImageFile file;
  if (!file.open(imagePath)) return choices;
  ImageHeaderFromFile read = readImageHeader(file);
  // A header that does not parse leaves every choice false and nothing selected.
  if (!read.parsed.header) return choices;

  for (const ImageEntry& entry : read.parsed.header->entries) {
    choices.ap = choices.ap || isApEntry(entry.type);
    choices.modem = choices.modem || isModemEntry(entry.type);
  }
  choices.apModem = choices.ap && choices.modem;
  if (choices.apModem) {
    // A stored value outside the three choices would select nothing.
    bool valid = storedType == kTypeAp || storedType == kTypeModem || storedType == kTypeApModem;
    choices.selected = valid ? storedType : kTypeApModem;
  } else if (choices.ap) {
    choices.selected = kTypeAp;
  } else if (choices.modem) {
    choices.selected = kTypeModem;
  }
  return choices;
}

}  // namespace zor
