#pragma once
// The merge board without its window: the rows of the current platform with
// their check marks, files, sizes and times, the 13 paths and load
// addresses it keeps for all platforms, the merge command's enable rule and
// the secure boot block template with the initialisation vector drawn once
// for the board. A front end draws the rows and forwards the operator's
// actions; it is used from one thread.
#include <string>
#include <vector>

#include "merge/image_merge.h"
#include "merge/merge_enable.h"
#include "merge/merge_rows_store.h"
#include "merge/secure_boot_block.h"
#include "settings/settings_store.h"

namespace zor {

struct MergeBoardRow {
  std::string name;
  bool checked = false;
  bool checkable = false;
  std::string sizeText;  // decimal byte count, "" when the file is missing
  std::string timeText;  // last write, local "%c" form, "" when missing
  std::string path;
};

class MergeBoard {
 public:
  explicit MergeBoard(SettingsStore store, const crypto::AesIv& iv = drawSecureBlockIv());

  // Rebuilds the rows for `platform` (0-4). The first call loads the paths
  // and addresses from the settings file; later calls keep what the board
  // holds, so a file picked before a platform change is not lost. Every row
  // gets its file from its path as if chosen.
  void setUpRows(int platform);
  int platform() const { return platform_; }
  std::string title() const { return mergeBoardTitle(platform_); }
  const std::vector<MergeBoardRow>& rows() const { return rows_; }

  // Looks the file up: an existing file fills size and time and makes the
  // row checkable, checked when `chosen` or when it was not checkable
  // before; a missing one clears size, time and the check mark and makes
  // the row uncheckable. The path is taken either way.
  void setRowFile(int row, const std::string& path, bool chosen);
  // The operator's click on a check box; false (and no change) for a row
  // that is not checkable or not shown.
  bool setChecked(int row, bool checked);

  CheckedRows checkedRows() const;
  bool mergeEnabled() const { return mergeCommandEnabled(checkedRows(), platform_); }

  // Writes every path and address, shown rows or not, to the settings file.
  void save() const;

  const MergeRowSettings& saved() const { return saved_; }
  const SecureBlock& blockTemplate() const { return blockTemplate_; }
  const SettingsStore& settings() const { return store_; }

  // What the merge needs from the board for one run.
  MergeRequest request(std::string version, bool encrypt, std::string outputPath,
                       std::string extra) const;

 private:
  SettingsStore store_;
  MergeRowSettings saved_;
  bool loaded_ = false;
  int platform_ = -1;
  std::vector<MergeBoardRow> rows_;
  SecureBlock blockTemplate_;
};

}  // namespace zor
