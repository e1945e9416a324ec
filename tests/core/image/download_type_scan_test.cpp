/*
 * Tests how an image file is mapped to the download types it can take and to the type that gets
 * selected. Each case writes a built image to the same temp file and scans it together with a
 * stored type. AP and modem choices follow the entry types present, and AP+modem is offered only
 * when both are. When several types are possible, a stored type in range is kept.
 */
#include "image/download_type_scan.h"

#include <gtest/gtest.h>

#include "image/entry_types.h"
#include "image_builder.h"
#include "settings/settings_store.h"
#include "temp_dir.h"

namespace zor {
namespace {

using test::ImageBuilder;

TEST(DownloadTypeScan, EnablesWhatTheImageHoldsAndSelectsAccordingly) {
  test::TempDir dir;
  std::string path = dir.file("scan.bin");
  struct Case {
    const char* name;
    ImageBuilder image;
    int stored;
    bool ap, modem;
    std::optional<int> selected;
  };
  // Both sides with a valid stored type keep it, and an out-of-range stored 7 falls to AP+modem. A
  // single side forces that side, and boot entries alone enable and select nothing.
  const Case cases[] = {
      {"both sides keep the stored type",
       ImageBuilder().entry(kEntryIpl, 4).entry(kEntryModemNv, 4), kTypeModem, true, true,
       kTypeModem},
      {"both sides, stored value out of range",
       ImageBuilder().entry(kEntryCustomer, 4).entry(kEntryCp1, 4), 7, true, true, kTypeApModem},
      {"AP side only", ImageBuilder().entry(kEntryRamInit, 4).entry(kEntryFlash, 4), kTypeModem,
       true, false, kTypeAp},
      {"modem side only", ImageBuilder().legacy().entry(kEntryCpLoad1, 4), kTypeAp, false, true,
       kTypeModem},
      {"boot part only", ImageBuilder().entry(kEntryUsbLoad, 4), kTypeApModem, false, false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    c.image.writeTo(path);
    auto choices = scanDownloadTypes(path, c.stored);
    EXPECT_EQ(choices.ap, c.ap) << c.name;
    EXPECT_EQ(choices.modem, c.modem) << c.name;
    EXPECT_EQ(choices.apModem, c.ap && c.modem) << c.name;
    EXPECT_EQ(choices.selected, c.selected) << c.name;
  }
}

TEST(DownloadTypeScan, UnreadableOrMalformedImageEnablesNothing) {
  test::TempDir dir;
  std::string path = dir.file("bad.bin");
  auto bytes = ImageBuilder().entry(kEntryXldr, 4).entry(kEntryCp, 4).bytes();
  // Byte 2 holds the entry count, so 200 makes the header malformed.
  bytes[2] = 200;
  ImageBuilder::writeImage(path, bytes);
  // Three paths are tried: a malformed file, a missing file and a directory.
  for (const std::string& p : {path, dir.file("missing.bin"), dir.path().string()}) {
    auto choices = scanDownloadTypes(p, kTypeApModem);
    EXPECT_FALSE(choices.ap || choices.modem || choices.apModem) << p;
    EXPECT_FALSE(choices.selected) << p;
  }
}

}  // namespace
}  // namespace zor
