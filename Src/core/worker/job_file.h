#pragma once
// The image file a job reads its entries from, closed with the object. A
// worker opens it when a job starts and closes it when the job ends: whether
// it is open is how the board tells a busy worker from an idle one.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace zor {

class JobFile {
 public:
  // False with errno set when the file cannot be opened for reading.
  bool open(const std::string& path);
  void close() { file_.reset(); }
  bool isOpen() const { return file_ != nullptr; }

  // Reads exactly `out.size()` bytes from `offset`. Reads that follow one
  // another do not seek, so the file stays buffered between them.
  bool readAt(uint64_t offset, std::span<uint8_t> out);
  bool seek(uint64_t offset);
  // Reads exactly `out.size()` bytes from where the file stands.
  bool read(std::span<uint8_t> out);
  // After a failed read: a read error rather than the end of the file.
  bool readError() const { return file_ != nullptr && std::ferror(file_.get()) != 0; }

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace zor
