/*
 * Splits a block into pieces of 180 bytes, each beginning its own line after the prefix. Within a
 * piece, a new line begins before a start byte that is followed by the type byte, unless the line
 * has no bytes yet.
 */
#include "spy_text.h"

#include <cstdio>

namespace zor::msglink {

std::vector<std::string> spyLines(const char* prefix, std::span<const uint8_t> block,
                                  uint8_t startByte, uint8_t typeByte) {
  std::vector<std::string> lines;
  for (size_t offset = 0; offset < block.size(); offset += kSpyPieceBytes) {
    const auto piece = block.subspan(offset, std::min(kSpyPieceBytes, block.size() - offset));
    std::string line = prefix;
    bool lineEmpty = true;
    for (size_t i = 0; i < piece.size(); ++i) {
      // A start byte that ends a piece is not taken as a frame start, since its type byte lies in
      // the next piece.
      const bool frameStarts =
          piece[i] == startByte && i + 1 < piece.size() && piece[i + 1] == typeByte;
      if (frameStarts && !lineEmpty) {
        lines.push_back(line);
        line = prefix;
      }
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X,", piece[i]);
      line += hex;
      lineEmpty = false;
    }
    lines.push_back(line);
  }
  return lines;
}

}  // namespace zor::msglink
