#pragma once
// What the merge tests share: helpers that record their runs and can play
// the logo converter, an operator that records messages, component files
// with a recognisable pattern, and reading a merged image back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image/image_check.h"
#include "image/merged_image.h"
#include "merge/merge_helpers.h"
#include "operator/operator_interface.h"
#include "temp_dir.h"

namespace zor::test {

class FakeHelpers : public MergeHelpers {
 public:
  bool runDdrPack(const std::string& argument, int& errorCode) override {
    ddrArguments.push_back(argument);
    errorCode = ddrStarts ? 0 : 2;
    return ddrStarts;
  }
  bool runLogoConverter(const std::string& rawPath, const std::string& bitmapPath) override {
    logoRuns.push_back({rawPath, bitmapPath});
    if (!logoStarts) return false;
    if (logoRaw) writeFile(rawPath, *logoRaw);
    return true;
  }

  bool ddrStarts = true;
  bool logoStarts = true;
  std::optional<std::string> logoRaw;  // what the converter leaves, if anything
  std::vector<std::string> ddrArguments;
  std::vector<std::pair<std::string, std::string>> logoRuns;
};

class RecordingOperator : public OperatorInterface {
 public:
  MessageAnswer showMessage(std::string_view text, MessageButtons, MessageIcon) override {
    messages.emplace_back(text);
    return MessageAnswer::kOk;
  }
  int choosePlatform(int preset) override {
    ++platformQuestions;
    return answerPlatform.value_or(preset);
  }
  void focusImagePath() override {}

  std::vector<std::string> messages;
  int platformQuestions = 0;
  std::optional<int> answerPlatform;
};

// `size` bytes, byte i = (i * 31 + seed) & 0xFF.
inline std::string pattern(size_t size, uint8_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed) & 0xFF);
  return bytes;
}

inline std::vector<uint8_t> fileBytes(const std::string& path) {
  std::string text = readFile(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Parses the merged image at `path`; fails the test when it does not parse.
inline MergedImageHeader readMergedHeader(const std::string& path) {
  auto bytes = fileBytes(path);
  auto parsed = parseMergedImageHeader(bytes, bytes.size());
  EXPECT_TRUE(parsed.header.has_value()) << describeImageFormatError(parsed.error);
  return parsed.header.value_or(MergedImageHeader{});
}

// The image check that runs before every download, in mode USB so that an
// image without a boot part is as welcome as one with.
inline ImageCheckOutcome checkMergedImage(const std::string& path) {
  RecordingOperator op;
  DownloadOptions options;
  options.image = path;
  options.downloadMode = kModeUsb;
  options.downloadType = kTypeApModem;
  BuiltInVersionCodec codec;
  return checkImage(options, op, codec);
}

}  // namespace zor::test
