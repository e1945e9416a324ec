#pragma once
// Platform indexes of a merged image and their texts. 0-4 are stored in
// images; the image check adds -2 (the family of platforms whose modem loader
// is not the NXP5209 one) and -1 (unknown).
#include <array>
#include <string>
#include <string_view>

namespace zor {

inline constexpr int kPlatformNxp5209 = 0;
inline constexpr int kPlatformQc6020 = 1;
inline constexpr int kPlatformQc6085 = 2;
inline constexpr int kPlatformSc6600 = 3;
inline constexpr int kPlatformDualModule = 4;
inline constexpr int kPlatformFamily = -2;
inline constexpr int kPlatformUnknown = -1;

inline constexpr int kPlatformCount = 5;

struct PlatformInfo {
  int index;
  std::string_view text;
};

inline constexpr std::array<PlatformInfo, 6> kPlatforms{{
    {kPlatformFamily, "CDMA 1X(QC6020)/ EVDO 1X(QC6085)/ Dual GSM/GPRS(SC6600)"},
    {kPlatformNxp5209, "GSM/EGPRS(NXP5209)"},
    {kPlatformQc6020, "CDMA 1X(QC6020)"},
    {kPlatformQc6085, "EVDO 1X(QC6085)"},
    {kPlatformSc6600, "Dual GSM/GPRS(SC6600)"},
    {kPlatformDualModule, "Dual Module(QC6085+SC6600)"},
}};

// 0-4: a platform an image can name and the platform dialog offers.
constexpr bool isStoredPlatform(int platform) {
  return platform >= 0 && platform < kPlatformCount;
}

// The text of 0-4 and -2; "" for -1 and for every other value.
constexpr std::string_view platformText(int platform) {
  for (const auto& p : kPlatforms) {
    if (p.index == platform) return p.text;
  }
  return {};
}

// Caption of the download window: "ImageDownload(<text>)", or
// "ImageDownload" alone when the platform has no text.
inline std::string downloadWindowTitle(int platform) {
  std::string_view text = platformText(platform);
  std::string title = "ImageDownload";
  if (!text.empty()) title.append("(").append(text).append(")");
  return title;
}

}  // namespace zor
