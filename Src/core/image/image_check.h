#pragma once
// The image check that runs before any job: header, length, CRC, platform and
// download mode of the operator's image file, and what the workers need from
// it during the job.
//
// checkImage() is the check itself; it asks the operator only for what the
// check cannot decide (an unknown platform). confirmImageCheck() is the
// options dialog's OK around it: it shows a refusal, puts the focus back on
// the image path and replaces the kept results only when the check passes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "image/merged_image.h"
#include "image/version_codec.h"
#include "operator/operator_interface.h"
#include "settings/settings_store.h"

namespace zor {

inline constexpr std::string_view kImageIncorrectMessage = "The image file is incorrect!\t";
// A path the settings cannot hold whole: cut, it would name another file.
inline constexpr std::string_view kImagePathTooLongMessage =
    "The image file path is longer than 260 characters!\t";
inline constexpr std::string_view kImagePlatformUnknownMessage =
    "The platform of the image file is unknown, please select a platform!\t";
inline constexpr std::string_view kImageModeMismatchMessage =
    "The image file is not matching of the download mode!\t";
inline constexpr std::string_view kPortCountRangeMessage =
    "Please enter an integer between 0 and 8.";
inline constexpr std::string_view kUnknownVersionText = "Unknown version";

// A first modem loader (type 7) of exactly this size marks an NXP5209 image
// whose header names no platform.
inline constexpr uint32_t kNxp5209ModemLoaderBytes = 5248;

// What a passed check keeps for the job. Shared read-only by the workers.
struct CheckedImage {
  std::string path;
  MergedImageHeader header;  // header copy and entry table
  uint32_t tableOffset = 0;
  uint64_t bootBytes = 0;   // types 1-2
  uint64_t modemBytes = 0;  // types 3-12 that the download type selects
  int platform = -1;
  std::string versionText;    // decoded, or "Unknown version"
  std::string documentTitle;  // "<file name> [<version>]"
};

enum class ImageRefusalField {
  kImagePath,  // the image path field gets the focus back
  kPortCount,  // the port count field holds the value out of range
};

struct ImageCheckOutcome {
  std::optional<CheckedImage> image;  // set when the check passed
  // When refused: the message box text, exactly ("" when the file could not
  // be opened or read: that has no message of its own) ...
  std::string message;
  // ... a plain description for logs and the command line, never empty ...
  std::string reason;
  // ... and the field the operator has to correct.
  ImageRefusalField field = ImageRefusalField::kImagePath;

  bool passed() const { return image.has_value(); }
};

// Checks `values.image` against `values.downloadMode` and
// `values.downloadType`, then range-checks `values.comUsbNum` as the
// options dialog does when it takes its values.
ImageCheckOutcome checkImage(const DownloadOptions& values, OperatorInterface& op,
                             const VersionCodec& codec = versionCodec());

// Runs checkImage(); on a refusal shows its message (if any) and focuses the
// image path field when that is the field to correct; on a pass replaces
// `kept`. The previous results stay in force until a check passes.
bool confirmImageCheck(const DownloadOptions& values, OperatorInterface& op,
                       std::shared_ptr<const CheckedImage>& kept,
                       const VersionCodec& codec = versionCodec());

// The last component of a path written with '/' or '\'.
std::string_view imageFileName(std::string_view path);

}  // namespace zor
