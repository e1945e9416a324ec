#pragma once
// A transfer's progress on the terminal (standard error), redrawn in place;
// silent when standard error is not a terminal.
#include <cstdint>
#include <string>

namespace zor::zortest {

class Progress {
 public:
  Progress(std::string label, uint64_t total);
  ~Progress();
  void update(uint64_t done);

 private:
  std::string label_;
  uint64_t total_;
  bool shown_;
};

}  // namespace zor::zortest
