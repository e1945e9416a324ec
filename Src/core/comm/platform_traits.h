#pragma once
// How the modem job differs from one phone platform to another, as data:
// one row a platform, read by the job instead of asking which platform it
// runs on.
namespace zor {

struct PlatformTraits {
  // The modem loader (type 7) goes before every other entry, unless only
  // the AP side is downloaded.
  bool modemLoaderFirst = false;
  // The boot-ROM stage: the mode check, the NV backup and the IPL start
  // before the download; the NV restore and the reset after it.
  bool bootRomStage = false;
  // The share of the modem-side progress its own percentages fill, as a
  // fraction (the rest belongs to the NV restore).
  unsigned modemShareNumerator = 1;
  unsigned modemShareDenominator = 1;
  // The modem side's "forced download" (0x8E) and "erasing" (0x8F) bytes
  // pass without a word.
  bool ignoresModemNotices = false;
};

// The row of `platform` (image/platform.h); platforms without differences
// share the plain row.
const PlatformTraits& platformTraits(int platform);

}  // namespace zor
