#pragma once
// The two outside programs a merge runs: the DDR merge helper "ddrpack",
// given the RAM initialisation and XLDR files before they are merged, and
// the logo converter "logoconv", which turns the logo bitmap into
// "logo.raw". Both lie in the program directory; the merge waits for each
// until it has ended.
#include <string>

namespace zor {

class MergeHelpers {
 public:
  virtual ~MergeHelpers() = default;
  // Runs ddrpack with its one comma-joined argument and waits for it.
  // False when it could not be started; `errorCode` then holds the system's
  // error code.
  virtual bool runDdrPack(const std::string& argument, int& errorCode) = 0;
  // Runs logoconv "<rawPath> 0 0 <bitmapPath>" and waits for it. False when
  // it could not be started.
  virtual bool runLogoConverter(const std::string& rawPath, const std::string& bitmapPath) = 0;
};

// The helpers as the station provides them, in `directory`.
class ProgramDirectoryHelpers final : public MergeHelpers {
 public:
  explicit ProgramDirectoryHelpers(std::string directory) : directory_(std::move(directory)) {}
  bool runDdrPack(const std::string& argument, int& errorCode) override;
  bool runLogoConverter(const std::string& rawPath, const std::string& bitmapPath) override;

 private:
  std::string directory_;
};

}  // namespace zor
