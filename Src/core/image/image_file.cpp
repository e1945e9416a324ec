#include "image/image_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "image/crc16.h"

namespace zor {

bool ImageFile::open(const std::string& path) {
  in_ = std::ifstream();
  // A directory has no bytes to check, and opening a named pipe would wait
  // for a writer: only regular files are images.
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    error_ = "cannot open " + path + ": not a regular file";
    return false;
  }
  // Unbuffered: the pieces are large, and a stream buffer would only add a copy.
  in_.rdbuf()->pubsetbuf(nullptr, 0);
  errno = 0;
  in_.open(path, std::ios::binary);
  if (!in_.is_open()) {
    error_ = "cannot open " + path +
             (errno != 0 ? std::string(": ") + std::generic_category().message(errno) : "");
    return false;
  }
  in_.seekg(0, std::ios::end);
  auto end = in_.tellg();
  if (!in_ || end < 0) {
    error_ = "cannot read " + path;
    in_.close();
    return false;
  }
  size_ = static_cast<uint64_t>(end);
  position_ = size_;
  error_.clear();
  return true;
}

bool ImageFile::readAt(uint64_t offset, std::span<uint8_t> out) {
  if (!in_.is_open() || offset > size_ || out.size() > size_ - offset) return false;
  // Sequential reads need no seek.
  if (offset != position_ || !in_) {
    in_.clear();
    if (!in_.seekg(static_cast<std::streamoff>(offset))) return false;
  }
  in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  bool complete = in_.gcount() == static_cast<std::streamsize>(out.size());
  position_ = complete ? offset + out.size() : size_ + 1;  // unknown: seek next time
  return complete;
}

ImageHeaderFromFile readImageHeader(ImageFile& file) {
  ImageHeaderFromFile result;
  std::vector<uint8_t> bytes(
      static_cast<size_t>(std::min<uint64_t>(file.size(), kImageProbeBytes)));
  if (!file.readAt(0, bytes)) {
    result.readFailed = true;
    return result;
  }
  ImageLayoutRead layout = readImageLayout(bytes, file.size());
  if (!layout.info) {
    result.parsed.error = layout.error;
    return result;
  }
  // The layout read has bounded the header length by the file size.
  bytes.resize(layout.info->headerLength);
  if (!file.readAt(0, bytes)) {
    result.readFailed = true;
    return result;
  }
  result.parsed = parseMergedImageHeader(bytes, file.size());
  return result;
}

std::optional<uint16_t> imageCrcOfFile(ImageFile& file, uint64_t offset, uint64_t length,
                                       size_t pieceBytes) {
  pieceBytes = std::max<size_t>(pieceBytes, 1);
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<uint64_t>(length, pieceBytes)));
  Crc16Xmodem crc;
  uint16_t result = 0;  // the CRC of no bytes
  uint64_t left = length;
  while (left > 0) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
    std::span<uint8_t> bytes(piece.data(), n);
    if (!file.readAt(offset, bytes)) return std::nullopt;
    offset += n;
    left -= n;
    if (left > 0) {
      crc.update(bytes, CrcMode::kAccumulate);
    } else {
      result = crc.update(bytes, CrcMode::kFinishAccumulated);
    }
  }
  return result;
}

}  // namespace zor
