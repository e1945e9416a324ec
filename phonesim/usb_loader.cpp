/*
 * Keeps the phone's side of the modem download as pure state: feed appends raw bytes, nextFrame
 * cuts the next whole frame from them, and handle checks that frame and returns the answer byte,
 * any data to follow and flags for the caller. A data frame's length comes from the last entry
 * header that handle took, so each frame must be handled before the next one is cut. GetMode
 * starts a session and clears the per-session records, while the version record and the NV map
 * stay.
 */
#include "usb_loader.h"

#include <algorithm>
#include <span>

#include "comm/modem_answers.h"
#include "image/entry_types.h"
#include "image/little_endian.h"
#include "nv_wire.h"

namespace zor::sim {
namespace {

using namespace zor::modem;

// Length of a frame of a fixed-length kind; 0 for data frames and unknown kinds.
size_t fixedLength(uint8_t kind) {
  switch (kind) {
    case kShortCommand:
    case kEndOfImage:
    case kReadVersion:
      return kShortFrameSize;
    case kEntryHeader:
      return kEntryHeaderFrameSize;
    case kWriteVersion:
      return kWriteVersionFrameSize;
    case kWriteNv:
      return kWriteNvFrameSize;
    case kReadNv:
      return kReadNvFrameSize;
    default:
      return 0;
  }
}

// True when byte 3 is the bitwise complement of byte 2, e.g. 0x12 followed by 0xED.
bool complementOk(const std::vector<uint8_t>& frame) {
  return static_cast<uint8_t>(~frame[2]) == frame[3];
}

UsbLoaderReply answerOnly(uint8_t answer) {
  UsbLoaderReply reply;
  reply.answer = answer;
  return reply;
}

}  // namespace

std::vector<uint8_t> defaultModemProgress() {
  return {kProgressPercentBase, kProgressPercentBase + 50, kProgressComplete};
}

unsigned blockFramesOf(uint8_t type) {
  return type == kEntryFlash || type == kEntryCustomer ? 257 : 256;
}

// bootRom_ is built from config_ rather than from config, which has already been moved; this holds
// because config_ is declared before bootRom_.
UsbLoader::UsbLoader(UsbLoaderConfig config)
    : config_(std::move(config)), bootRom_(config_.bootRom) {}

void UsbLoader::feed(const uint8_t* bytes, size_t count) {
  buffer_.insert(buffer_.end(), bytes, bytes + count);
}

// The remaining bytes of the entry in progress, capped at kMaxPayload, plus the framing bytes.
// takeData never lets data grow past size, so the subtraction cannot wrap. Once the entry is full,
// this yields just kFrameOverhead.
size_t UsbLoader::expectedDataLength() const {
  if (entries_.empty()) return 0;
  const ReceivedModemEntry& entry = entries_.back();
  const size_t left = entry.size - entry.data.size();
  return std::min(left, kMaxPayload) + kFrameOverhead;
}

// Each pass either returns or drops one leading byte that cannot start a frame and tries again, so
// garbage before a frame is skipped byte by byte and counted in dropped_.
std::optional<std::vector<uint8_t>> UsbLoader::nextFrame() {
  for (;;) {
    if (buffer_.empty()) return std::nullopt;
    size_t length = 0;
    const uint8_t lead = buffer_[0];
    if (lead == kFrameStart) {
      if (buffer_.size() < 2) return std::nullopt;
      length = buffer_[1] == kData ? expectedDataLength() : fixedLength(buffer_[1]);
      // Data with no entry to take it, or a kind nobody knows: hand over
      // what is there, so the frame gets its error answer.
      if (length <= kFrameOverhead && buffer_[1] == kData) length = buffer_.size();
      // An unknown kind gets fixedLength 0 and is taken as up to kShortFrameSize bytes, or fewer
      // if fewer are buffered, in which case handle may answer incomplete frame.
      if (length == 0) length = std::min(buffer_.size(), kShortFrameSize);
    } else if (config_.nxp5209BootRom && lead == kBootRomLead) {
      if (buffer_.size() < kBootRomCommandSize) return std::nullopt;
      if (!Nxp5209BootRom::isCommand(buffer_.data(), buffer_.size())) {
        buffer_.erase(buffer_.begin());
        ++dropped_;
        continue;
      }
      length = kBootRomCommandSize;
    } else if (config_.nxp5209BootRom && lead == 'O') {
      length = 1;
    } else if (config_.nxp5209BootRom && lead == nvwire::kRequestLead[0]) {
      // nullopt means these bytes cannot be an NV request, so the lead byte is dropped; 0 means
      // the request is not yet complete.
      const auto nv = nvwire::frameLength(buffer_, nvwire::Direction::kRequest);
      if (!nv) {
        buffer_.erase(buffer_.begin());
        ++dropped_;
        continue;
      }
      if (*nv == 0) return std::nullopt;
      length = *nv;
    } else {
      buffer_.erase(buffer_.begin());
      ++dropped_;
      continue;
    }
    if (buffer_.size() < length) return std::nullopt;
    std::vector<uint8_t> frame(buffer_.begin(), buffer_.begin() + static_cast<long>(length));
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(length));
    return frame;
  }
}

UsbLoaderReply UsbLoader::handle(const std::vector<uint8_t>& frame) {
  if (frame.empty()) return {};
  if (frame[0] == nvwire::kRequestLead[0]) return {};  // for the NV side
  if (frame[0] != kFrameStart) {
    UsbLoaderReply reply;
    reply.data = frame.size() == kBootRomCommandSize
                     ? bootRom_.handleCommand(frame.data())
                     : bootRom_.handleCharacter(frame[0], &reply.wokeUp);
    return reply;
  }
  if (frame.size() < kFrameOverhead) return answerOnly(kAnswerIncompleteFrame);
  const uint8_t kind = frame[1];
  // The kind is recorded before the seal check, so frameKinds also lists frames that the check
  // rejects.
  frameKinds_.push_back(kind);
  if (!frameIsSealed(frame)) return answerOnly(kAnswerCheckError);

  switch (kind) {
    case kShortCommand:
      if (!complementOk(frame)) return answerOnly(kAnswerCheckError);
      return handleShortCommand(frame[2]);
    case kEntryHeader:
      return answerOnly(takeEntryHeader(frame));
    case kData:
      if (!complementOk(frame)) return answerOnly(kAnswerCheckError);
      return answerOnly(takeData(frame));
    case kEndOfImage: {
      if (!complementOk(frame)) return answerOnly(kAnswerCheckError);
      // k must equal the number of entries taken this session, compared as a byte.
      if (frame[2] != static_cast<uint8_t>(entries_.size())) {
        return answerOnly(kAnswerFileCountMismatch);
      }
      if (!entries_.empty() && !entries_.back().complete()) {
        return answerOnly(kAnswerUnexpectedFrame);
      }
      endOfImage_.push_back(frame[2]);
      UsbLoaderReply reply = answerOnly(kAnswerAck);
      reply.data = progressAfterImage();
      return reply;
    }
    case kReadVersion: {
      UsbLoaderReply reply = answerOnly(kAnswerAck);
      reply.data.resize(kWriteVersionFrameSize);
      buildWriteVersion(reply.data.data(), config_.version);
      return reply;
    }
    case kWriteVersion:
      // Bytes from offset 4 on replace the stored record. GetMode does not reset config_.version,
      // so the record lasts across sessions.
      std::copy(frame.begin() + 4, frame.begin() + 4 + kVersionRecordSize, config_.version.begin());
      versionWrites_.push_back(config_.version);
      return answerOnly(kAnswerAck);
    case kWriteNv: {
      // The address is at offset 4 and the length at offset 8, both little-endian. A length above
      // kNvDataSize gets answer 6 before any bytes are copied.
      const uint32_t address = detail::readLe32(&frame[4]);
      const uint32_t length = detail::readLe32(&frame[8]);
      if (length > kNvDataSize) return answerOnly(6);  // total length mismatch
      NvWrite write{address, std::vector<uint8_t>(frame.begin() + kNvDataOffset,
                                                  frame.begin() + kNvDataOffset + length)};
      // A later write to the same address replaces the earlier one. Reads find data only at the
      // exact address that was written.
      nv_[address] = write.data;
      nvWrites_.push_back(std::move(write));
      return answerOnly(kAnswerAck);
    }
    case kReadNv: {
      const uint32_t address = detail::readLe32(&frame[4]);
      const uint32_t length = detail::readLe32(&frame[8]);
      if (length > kNvDataSize) return answerOnly(6);
      UsbLoaderReply reply = answerOnly(kAnswerAck);
      reply.data.resize(kWriteNvFrameSize);
      buildWriteNv(reply.data.data(), address, nvMemory(address, length));
      return reply;
    }
    default:
      return answerOnly(kAnswerInvalidFrameType);
  }
}

UsbLoaderReply UsbLoader::handleShortCommand(uint8_t code) {
  // GetMode opens a new session. handle has already pushed this frame's kind, so frameKinds_ is
  // reset to hold just that kind rather than cleared.
  if (code == kCmdGetMode) {
    ++sessions_;
    entries_.clear();
    commands_.clear();
    frameKinds_.assign(1, kShortCommand);
    versionWrites_.clear();
    nvWrites_.clear();
    endOfImage_.clear();
  }
  commands_.push_back(code);
  switch (code) {
    case kCmdGetMode:
      return answerOnly(kAnswerDownloadMode);
    case kCmdGetCom:
      return answerOnly(config_.portByte);
    case kCmdEraseFlash: {
      UsbLoaderReply reply = answerOnly(kAnswerAck);
      reply.erasedFlash = true;
      return reply;
    }
    case kCmdSelfcheck:
    case kCmdScanFlash:
    case kCmdFlashGps:
      return answerOnly(kAnswerAck);
    case kCmdEndOfBlock:
      return answerOnly(closeBlock());
    case kCmdReadFlash: {
      // No answer byte here: readFlash tells the caller to run the read-back itself.
      UsbLoaderReply reply;
      reply.readFlash = true;
      return reply;
    }
    default:
      return answerOnly(kAnswerUnknownCommand);
  }
}

uint8_t UsbLoader::takeEntryHeader(const std::vector<uint8_t>& frame) {
  // Bytes 2 and 3 of a header must be 00 FF. The previous entry must be complete, so entries
  // arrive strictly one after another.
  if (frame[2] != 0x00 || frame[3] != 0xFF) return kAnswerCheckError;
  if (!entries_.empty() && !entries_.back().complete()) return kAnswerUnexpectedFrame;
  const uint8_t type = frame[4];
  if (!isDownloadEntry(type)) return kAnswerInvalidFileType;
  ReceivedModemEntry entry;
  entry.type = type;
  entry.size = detail::readLe32(&frame[5]);
  entry.loadAddress = detail::readLe32(&frame[9]);
  entries_.push_back(std::move(entry));
  return kAnswerAck;
}

uint8_t UsbLoader::takeData(const std::vector<uint8_t>& frame) {
  if (entries_.empty()) return kAnswerUnexpectedFrame;
  ReceivedModemEntry& entry = entries_.back();
  const size_t payload = frame.size() - kFrameOverhead;
  if (payload == 0 || entry.data.size() + payload > entry.size) return kAnswerUnexpectedFrame;
  // A new block starts with the first frame after an end of block.
  if (!entry.blockOpen) {
    entry.blocks.emplace_back();
    entry.blockOpen = true;
  }
  std::vector<uint8_t>& block = entry.blocks.back();
  if (block.size() == blockFramesOf(entry.type)) return kAnswerUnexpectedFrame;
  // Sequence numbers count 0, 1, 2 and so on within the block, as a byte. In a 257-frame block of
  // type 5 or 6, the last frame therefore carries 0 again, because 256 wraps.
  const uint8_t expected = static_cast<uint8_t>(block.size());
  if (frame[2] != expected) return kAnswerUnexpectedFrame;
  entry.data.insert(entry.data.end(), frame.begin() + kPayloadOffset,
                    frame.begin() + static_cast<long>(kPayloadOffset + payload));
  block.push_back(frame[2]);
  return kAnswerAck;
}

uint8_t UsbLoader::closeBlock() {
  if (entries_.empty() || !entries_.back().blockOpen) return kAnswerUnexpectedFrame;
  ReceivedModemEntry& entry = entries_.back();
  // A block may close short only when it holds the entry's last bytes. For example, an entry of
  // type 7 sent in 300 frames closes one full 256-frame block and then one of 44.
  const bool full = entry.blocks.back().size() == blockFramesOf(entry.type);
  if (!full && entry.data.size() != entry.size) return kAnswerUnexpectedFrame;
  entry.blockOpen = false;
  return kAnswerAck;
}

std::vector<uint8_t> UsbLoader::progressAfterImage() const {
  auto sent = [this](uint8_t first, uint8_t last) {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& e) { return e.type >= first && e.type <= last; });
  };
  std::vector<uint8_t> bytes;
  // One wait if any entry has type 7 to 9, and one more if any has type 10 to 12. With both
  // present and the default progress, the reply carries the three bytes twice, six in all.
  const int waits = (sent(7, 9) ? 1 : 0) + (sent(10, 12) ? 1 : 0);
  for (int i = 0; i < waits; ++i) {
    bytes.insert(bytes.end(), config_.modemProgress.begin(), config_.modemProgress.end());
  }
  return bytes;
}

std::vector<uint8_t> UsbLoader::nvMemory(uint32_t address, uint32_t length) const {
  // Starts all zero and copies at most length bytes of the record stored at exactly this address.
  // For example, 4 stored bytes read with length 8 give those 4 bytes and then 4 zeros.
  std::vector<uint8_t> bytes(length, 0);
  if (auto it = nv_.find(address); it != nv_.end()) {
    std::copy_n(it->second.begin(), std::min<size_t>(length, it->second.size()), bytes.begin());
  }
  return bytes;
}

}  // namespace zor::sim
