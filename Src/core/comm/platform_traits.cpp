/*
 * Maps a platform number to a constant row of traits; every number but the NXP5209's gets the
 * plain row of defaults.
 */
#include "comm/platform_traits.h"

#include "image/platform.h"

namespace zor {
namespace {

constexpr PlatformTraits kPlain{};
constexpr PlatformTraits kNxp5209{.modemLoaderFirst = true,
                                  .bootRomStage = true,
                                  .modemShareNumerator = 4,
                                  .modemShareDenominator = 5,
                                  .ignoresModemNotices = true};

}  // namespace

const PlatformTraits& platformTraits(int platform) {
  // The reference points at a static row, so callers may keep it for the life of the program.
  return platform == kPlatformNxp5209 ? kNxp5209 : kPlain;
}

}  // namespace zor
