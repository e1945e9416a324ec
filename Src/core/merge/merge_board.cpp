/*
 * Holds the merge board's state without a window. setUpRows reads the saved paths and addresses on
 * its first call only, then rebuilds the current platform's rows and looks up each row's file.
 * setRowFile keeps a row's display fields and the saved_ path in step, so save() writes what the
 * board shows. setChecked and checkedRows feed the enable rule, and request() turns the rows into
 * a MergeRequest. saved_ always holds all 13 rows, so rows hidden by a platform change keep their
 * paths.
 */
#include "merge/merge_board.h"

#include <chrono>
#include <ctime>
#include <filesystem>

namespace zor {
namespace {

namespace fs = std::filesystem;

// Converts the file clock to the system clock, then to local broken-down time with localtime_r,
// and formats it as "%c".
std::string localTimeText(fs::file_time_type when) {
  const auto system = std::chrono::file_clock::to_sys(when);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(system);
  std::tm local{};
  // A time that cannot be converted gives an empty text, which the board also shows for a missing
  // file.
  if (localtime_r(&seconds, &local) == nullptr) return {};
  char text[128];
  // strftime returns 0 when the text does not fit in 128 bytes, so such a time also comes out
  // empty.
  size_t length = std::strftime(text, sizeof text, "%c", &local);
  return std::string(text, length);
}

}  // namespace

MergeBoard::MergeBoard(SettingsStore store, const crypto::AesIv& iv)
    : store_(std::move(store)), blockTemplate_(makeSecureBlockTemplate(iv)) {}

void MergeBoard::setUpRows(int platform) {
  // Only the first call reads the settings file; later platform changes keep the in-memory paths,
  // including files picked since then.
  if (!loaded_) {
    loadMergeRows(store_, saved_);
    loaded_ = true;
  }
  platform_ = platform;
  rows_.clear();
  const int count = mergeRowCount(platform);
  for (int row = 0; row < count; ++row) {
    MergeBoardRow shown;
    shown.name = std::string(mergeRowName(row, platform));
    rows_.push_back(std::move(shown));
  }
  for (int row = 0; row < count; ++row) {
    // chosen is true here, so every saved file that still exists starts checked.
    setRowFile(row, saved_.paths[static_cast<size_t>(row)], true);
  }
}

void MergeBoard::setRowFile(int row, const std::string& path, bool chosen) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  MergeBoardRow& r = rows_[static_cast<size_t>(row)];
  std::error_code error;
  // An empty path is never looked up. The error_code overloads report failure through error
  // instead of throwing.
  const bool exists = !path.empty() && fs::is_regular_file(path, error);
  const auto size = exists ? fs::file_size(path, error) : 0;
  const auto written = exists ? fs::last_write_time(path, error) : fs::file_time_type{};
  // A failure from the lookups leaves error set and treats the file as missing.
  if (exists && !error) {
    r.sizeText = std::to_string(size);
    r.timeText = localTimeText(written);
    // An already checkable row that is not chosen keeps the operator's mark. For example, a
    // refresh after unchecking leaves it unchecked.
    if (chosen || !r.checkable) r.checked = true;
    r.checkable = true;
  } else {
    r.sizeText.clear();
    r.timeText.clear();
    r.checked = false;
    r.checkable = false;
  }
  r.path = path;
  // The path is stored in saved_ even for a missing file, so save() keeps what the operator
  // picked.
  saved_.paths[static_cast<size_t>(row)] = path;
}

bool MergeBoard::setChecked(int row, bool checked) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return false;
  MergeBoardRow& r = rows_[static_cast<size_t>(row)];
  if (!r.checkable) return false;
  r.checked = checked;
  return true;
}

CheckedRows MergeBoard::checkedRows() const {
  CheckedRows checked{};
  // Entries past the shown rows stay false. rows_ never exceeds 13, the largest mergeRowCount.
  for (size_t row = 0; row < rows_.size(); ++row) checked[row] = rows_[row].checked;
  return checked;
}

void MergeBoard::save() const {
  saveMergeRows(store_, saved_);
}

MergeRequest MergeBoard::request(std::string version, bool encrypt, std::string outputPath,
                                 std::string extra) const {
  MergeRequest request;
  request.platform = platform_;
  for (size_t row = 0; row < rows_.size(); ++row) {
    // Load addresses come from saved_. Rows past the platform's count keep a default
    // MergeRowInput, which is unchecked.
    request.rows[row] = MergeRowInput{rows_[row].checked, rows_[row].path, saved_.addresses[row]};
  }
  request.version = std::move(version);
  request.encrypt = encrypt;
  request.outputPath = std::move(outputPath);
  request.extra = std::move(extra);
  return request;
}

}  // namespace zor
