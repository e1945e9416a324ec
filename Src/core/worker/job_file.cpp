/*
 * Wraps a stdio file opened for reading and reads it at 64-bit offsets through ftello and fseeko.
 */
#include "worker/job_file.h"

#include <sys/types.h>

namespace zor {

bool JobFile::open(const std::string& path) {
  // Replacing the pointer closes any file open before, even when this open fails.
  file_.reset(std::fopen(path.c_str(), "rb"));
  return file_ != nullptr;
}

bool JobFile::readAt(uint64_t offset, std::span<uint8_t> out) {
  if (!file_) return false;
  // A failing ftello returns -1, which matches no offset, so the read falls back to a seek.
  const bool positioned = ftello(file_.get()) == static_cast<off_t>(offset);
  return (positioned || seek(offset)) && read(out);
}

bool JobFile::seek(uint64_t offset) {
  return file_ && fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool JobFile::read(std::span<uint8_t> out) {
  return file_ && std::fread(out.data(), 1, out.size(), file_.get()) == out.size();
}

}  // namespace zor
