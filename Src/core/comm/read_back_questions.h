#pragma once
// What a flash read-back asks and tells the operator: the file to save to,
// the progress window with the kilobytes read so far, and file errors. No
// operator (a worker without one) means no file, so no read-back.
#include <optional>
#include <string>

#include "operator/operator_interface.h"

namespace zor {

class ReadBackQuestions {
 public:
  // `owner` is the worker, as the progress window knows it.
  ReadBackQuestions(OperatorInterface* op, const void* owner) : op_(op), owner_(owner) {}

  // The file to save the flash of the phone on `portName` to, if chosen.
  std::optional<std::string> askFile(const std::string& portName);
  void openProgress();
  void showKilobytesRead(int kilobytes);
  void closeProgress();
  // Logs the file error and shows it.
  void fileError(const std::string& path, int error);

 private:
  OperatorInterface* op_;
  const void* owner_;
};

}  // namespace zor
