#pragma once
// The frames of the NV link between nvstore.so and a phone in its boot ROM
// (docs/nvstore.md), shared by the library and the simulated phone:
//
//   lead (2) | op | status | L (2, LSB first) | payload (L) | CRC (2, LSB first)
//
// Requests lead with "NV", answers with "nv"; the CRC is CRC-16/XMODEM of
// op, status, L and payload. Pure functions, no I/O.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zor::nvwire {

enum class Direction { kRequest, kAnswer };

inline constexpr uint8_t kRequestLead[2] = {'N', 'V'};
inline constexpr uint8_t kAnswerLead[2] = {'n', 'v'};
inline constexpr size_t kHeaderBytes = 6;
inline constexpr size_t kOverheadBytes = kHeaderBytes + 2;
inline constexpr size_t kMaxPayloadBytes = 2048;

// Operations.
inline constexpr uint8_t kOpHello = 0x01;           // answer: empty
inline constexpr uint8_t kOpProductionText = 0x02;  // answer: the text, no zero
inline constexpr uint8_t kOpReadBlock = 0x03;       // request: address (4), size (2); answer: data

// Answer status.
inline constexpr uint8_t kStatusOk = 0;
inline constexpr uint8_t kStatusUnknownOp = 1;
inline constexpr uint8_t kStatusBadRequest = 2;  // payload of the wrong size, size 0 or too big
inline constexpr uint8_t kStatusNoBlock = 3;     // nothing at that address
inline constexpr uint8_t kStatusDamaged = 4;     // the request's CRC did not fit

inline constexpr size_t kReadRequestBytes = 6;

struct Frame {
  uint8_t op = 0;
  uint8_t status = 0;
  std::vector<uint8_t> payload;
};

// The whole frame; the payload must not exceed kMaxPayloadBytes.
std::vector<uint8_t> encode(Direction direction, uint8_t op, uint8_t status,
                            std::span<const uint8_t> payload);

// Length of the frame at the start of `bytes`: 0 while more bytes are needed
// to tell, nothing when the bytes cannot start a frame of that direction
// (wrong lead, a length over kMaxPayloadBytes).
std::optional<size_t> frameLength(std::span<const uint8_t> bytes, Direction direction);

// The frame of exactly frameLength() bytes; nothing when its CRC does not fit.
std::optional<Frame> decode(std::span<const uint8_t> frame);

// The read request's payload, and back.
std::vector<uint8_t> readRequest(uint32_t address, uint16_t size);
bool parseReadRequest(std::span<const uint8_t> payload, uint32_t& address, uint16_t& size);

}  // namespace zor::nvwire
