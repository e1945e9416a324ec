#pragma once
// Merge: builds one merged image from the checked component rows of a
// platform, runs the DDR helper and the logo converter, injects the logo
// into the FLASH entry, puts the secure boot block in front of XLDR when
// encrypting, and writes the header and its CRC last.
//
// Memory stays bounded whatever the size of the components: one 8 MiB copy
// buffer, and two 2 MiB buffers for the logo. Until the header is written,
// the file starts with a header that names more entries than any reader
// accepts, so a merge that stops half-way never leaves a file that passes
// the image check.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "image/version_codec.h"
#include "merge/merge_helpers.h"
#include "merge/merge_rows.h"
#include "merge/secure_boot_block.h"
#include "operator/operator_interface.h"
#include "settings/settings_store.h"

namespace zor {

inline constexpr std::string_view kMergeSucceededText = "Merge successfully.";
inline constexpr std::string_view kMergeFilesFailedMessage = "Fail to merge the files!\t";
// A merge with no component row would write an image with no entries.
inline constexpr std::string_view kNoComponentMessage = "No component is checked to merge!\t";
inline constexpr std::string_view kLogoConverterMissingMessage = "Can't open logoconv.exe!\t";
inline constexpr std::string_view kLogoRawLengthMessage = "logo.raw length is error!\t";
inline constexpr std::string_view kLogoRawIncorrectMessage = "logo.raw is incorrect!\t";
inline constexpr std::string_view kFlashIncorrectMessage = "The FLASH file is incorrect!\t";
inline constexpr std::string_view kFlashTooShortMessage =
    "The FLASH file is too short to carry the logo!\t";
inline constexpr std::string_view kVersionIllegalMessage =
    "The version number is illegal!\r\nPlease reenter the hardware version!";
inline constexpr std::string_view kProcessCreateFailedMessage = "创建进程失败！";

inline constexpr size_t kMergeCopyBytes = 0x800000;  // 8 MiB
inline constexpr size_t kLogoAreaBytes = 0x200000;   // 2 MiB
inline constexpr size_t kFlashPageDataBytes = 2048;
inline constexpr size_t kFlashPageSpareBytes = 8;
inline constexpr size_t kLogoPageCount = 1024;

struct MergeRowInput {
  bool checked = false;
  std::string path;
  uint32_t loadAddress = 0;
};

struct MergeRequest {
  int platform = 0;
  std::array<MergeRowInput, kMergeRowCount> rows;  // rows past the platform's count are ignored
  std::string version;
  bool encrypt = false;
  std::string outputPath;
  std::string extra;  // non-empty: run the DDR helper with it first
};

struct MergeServices {
  OperatorInterface& op;
  MergeHelpers& helpers;
  const VersionCodec& codec;
  const SettingsStore& settings;     // the saved paths the extra helper run is given
  std::string dataDirectory;         // where logo.raw is made
  const SecureBlock& blockTemplate;  // the board's, with its initialisation vector
};

struct MergeOutcome {
  bool succeeded = false;
  // The message box shown on failure, exactly ("" when none was shown).
  std::string message;
  // Plain words for logs and the command line, never empty.
  std::string reason;
};

// Runs the merge and shows its failure message, if any, to the operator.
MergeOutcome mergeImage(const MergeRequest& request, MergeServices& services);

// Runs the DDR helper with "<a>,<b>,"-style `argument` as the merge board
// does: "创建进程失败(%d)\n" on standard output and a message box when it
// cannot be started, "子进程已经退出... \n" when it has ended. The merge goes
// on either way.
void runDdrHelper(MergeHelpers& helpers, OperatorInterface& op, const std::string& argument);

}  // namespace zor
