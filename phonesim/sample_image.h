#pragma once
// A sample merged image for demonstrations and trials: every component a
// platform downloads, filled with a recognisable pattern, CRC stored.
#include <cstdint>
#include <string>
#include <vector>

namespace zor::sim {

struct SampleImageRecipe {
  int platform = 2;          // EVDO 1X(QC6085)
  bool bootPart = true;      // RAM initialisation code and USB loader
  uint32_t scaleKiB = 1024;  // about how many KiB the largest entry holds
  std::string version = "1.2.3.4";
};

std::vector<uint8_t> makeSampleImage(const SampleImageRecipe& recipe);
// The encoded version a phone holding `recipe`'s firmware reports.
std::vector<uint8_t> sampleImageVersion(const SampleImageRecipe& recipe);
bool writeSampleImage(const std::string& path, const SampleImageRecipe& recipe);

}  // namespace zor::sim
