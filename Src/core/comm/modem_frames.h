#pragma once
// Frames of the modem download protocol on a phone's USB virtual serial port,
// as the PC builds them, and the NXP5209 boot-ROM commands that travel
// outside that format. Shared with the simulated phone, which parses what
// these functions build.
//
// Every frame: 0x96, a body, the CRC-16/XMODEM of the body (low byte first),
// then 0x0C 0x0C. Numbers inside bodies are little-endian. The phone answers
// each frame with one byte (see modem_answers.h).
#include <cstddef>
#include <cstdint>
#include <span>

namespace zor::modem {

inline constexpr uint8_t kFrameStart = 0x96;
inline constexpr uint8_t kFrameEnd = 0x0C;  // twice

// Frame kinds: the first body byte.
inline constexpr uint8_t kShortCommand = 0xCF;
inline constexpr uint8_t kEntryHeader = 0xFE;
inline constexpr uint8_t kData = 0xDA;
inline constexpr uint8_t kEndOfImage = 0xED;
inline constexpr uint8_t kReadVersion = 0xB8;
inline constexpr uint8_t kWriteVersion = 0x36;
inline constexpr uint8_t kWriteNv = 0xB9;
inline constexpr uint8_t kReadNv = 0xBA;

// Codes of the short command.
inline constexpr uint8_t kCmdGetMode = 0;
inline constexpr uint8_t kCmdSelfcheck = 1;
inline constexpr uint8_t kCmdEraseFlash = 2;
inline constexpr uint8_t kCmdEndOfBlock = 4;
inline constexpr uint8_t kCmdGetCom = 5;
inline constexpr uint8_t kCmdReadFlash = 7;
inline constexpr uint8_t kCmdScanFlash = 10;
inline constexpr uint8_t kCmdFlashGps = 11;

inline constexpr size_t kMaxPayload = 1024;
inline constexpr size_t kPayloadOffset = 4;  // 0x96, DA, s, ~s
inline constexpr size_t kFrameOverhead = 8;  // start, kind, 2 bytes, CRC, 2 end bytes
inline constexpr size_t kShortFrameSize = 8;
inline constexpr size_t kEntryHeaderFrameSize = 17;
inline constexpr size_t kVersionRecordSize = 124;
inline constexpr size_t kWriteVersionFrameSize = 132;
inline constexpr size_t kNvDataSize = 1016;
inline constexpr size_t kNvDataOffset = 12;  // of the data in a write NV frame
inline constexpr size_t kWriteNvFrameSize = 1032;
inline constexpr size_t kReadNvFrameSize = 16;
inline constexpr size_t kLargestFrame = kWriteNvFrameSize;
static_assert(kMaxPayload + kFrameOverhead <= kLargestFrame);

// Each builder writes one whole frame to `out` (room for its length) and
// returns that length.
size_t buildShortCommand(uint8_t* out, uint8_t code);
size_t buildEntryHeader(uint8_t* out, uint8_t type, uint32_t size, uint32_t loadAddress);
// Completes a data frame whose `payloadBytes` (1..1024) already sit at
// frame + kPayloadOffset.
size_t finishDataFrame(uint8_t* frame, uint8_t sequence, size_t payloadBytes);
size_t buildEndOfImage(uint8_t* out, uint8_t entriesSent);
size_t buildReadVersion(uint8_t* out);
// `record` is cut or zero-filled to 124 bytes.
size_t buildWriteVersion(uint8_t* out, std::span<const uint8_t> record);
// `data` beyond 1016 bytes is not sent (the length field still says what the
// caller asked); the data field is zero-filled after it.
size_t buildWriteNv(uint8_t* out, uint32_t address, std::span<const uint8_t> data);
size_t buildReadNv(uint8_t* out, uint32_t address, uint32_t length);

// True when `frame` is framed correctly: start byte, end bytes and the CRC.
bool frameIsSealed(std::span<const uint8_t> frame);

// --- NXP5209 boot ROM ----------------------------------------------------
// Four bytes 83 AA c 00, outside the frame format.
inline constexpr uint8_t kBootRomLead = 0x83;
inline constexpr uint8_t kBootRomSecond = 0xAA;
inline constexpr size_t kBootRomCommandSize = 4;
inline constexpr uint8_t kBootRomWake = 0;
inline constexpr uint8_t kBootRomStartIpl = 3;
inline constexpr uint8_t kBootRomReset = 4;
inline constexpr uint8_t kBootRomGetMode = 5;
// The get-mode answer: AA 83 05 00 followed by the mode byte.
inline constexpr size_t kBootRomModeAnswerSize = 5;
inline constexpr uint8_t kBootRomDownloadMode = 0xD0;

size_t buildBootRomCommand(uint8_t* out, uint8_t code);

}  // namespace zor::modem
