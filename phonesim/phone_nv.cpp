/*
 * Answers NV-link requests from the calibration store's flash copies, so boot-ROM backups see the
 * same bytes as the message link. nvPhoneSections builds the seeded starting images for sections
 * 0, 18 and 19. answer decodes a request and serves hello, the production text or a block read.
 * block maps the fixed addresses to 2048-byte blocks that nvArea lays out as a validity word, then
 * the section bytes, then erased filler.
 */
#include "phone_nv.h"

#include <algorithm>

#include "nv_wire.h"

namespace zor::sim {
namespace {

constexpr size_t kValidityWordBytes = 4;
constexpr uint8_t kErased = 0xFF;
// The byte offset in section 18 where the product digits start, two BCD digits per byte.
constexpr size_t kSection18DigitsOffset = 8;

// A flash copy that a download erased and nothing wrote back.
bool erasedCopy(const std::vector<uint8_t>& copy) {
  // An empty copy counts as erased, as does one made only of 0xFF bytes.
  return copy.empty() ||
         std::all_of(copy.begin(), copy.end(), [](uint8_t b) { return b == kErased; });
}

// `blocks` blocks: the validity word, then `content`, then erased bytes.
std::vector<uint8_t> nvArea(size_t blocks, NvBlockState state, std::span<const uint8_t> content) {
  std::vector<uint8_t> area(blocks * kNvBlockBytes, kErased);
  const uint8_t word = state == NvBlockState::kValid ? 0x00 : kErased;
  std::fill_n(area.begin(), kValidityWordBytes, word);
  // Content is cut to the room after the word. For section 0, 4 blocks give 8192 bytes: 4 for the
  // word, 6864 for the section and 1324 trailing 0xFF.
  std::copy_n(content.begin(), std::min(content.size(), area.size() - kValidityWordBytes),
              area.begin() + kValidityWordBytes);
  return area;
}

void stampChecksum(std::vector<uint8_t>& image) {
  uint8_t sum = 0;
  // Byte 0 becomes the low 8 bits of the sum of every later byte.
  for (size_t i = 1; i < image.size(); ++i) sum = static_cast<uint8_t>(sum + image[i]);
  image[0] = sum;
}

}  // namespace

std::vector<SimulatedSection> nvPhoneSections(const PhoneNvConfig& config) {
  std::vector<SimulatedSection> sections = {{.number = 0, .sizeBytes = 6864},
                                            {.number = 18, .sizeBytes = 24},
                                            {.number = 19, .sizeBytes = 132}};
  for (SimulatedSection& section : sections) {
    section.image = sampleSectionImage(section.number, section.sizeBytes, section.version);
    // Only bytes from 8 on are shifted, by seed*29 mod 256, which leaves the header intact. With
    // seed 1, each of those bytes gains 29.
    for (size_t i = 8; i < section.image.size(); ++i)
      section.image[i] = static_cast<uint8_t>(section.image[i] + config.seed * 29);
    if (section.number == 18) {
      // Digits are packed in pairs, for example "35" becomes 0x35, filling at most 7 bytes. A lone
      // trailing digit is dropped.
      for (size_t i = 0; i + 1 < config.productDigits.size() && i / 2 < 7; i += 2) {
        section.image[kSection18DigitsOffset + i / 2] = static_cast<uint8_t>(
            (config.productDigits[i] - '0') << 4 | ((config.productDigits[i + 1] - '0') & 0x0F));
      }
    }
    // The checksum is restamped because seeding and the digits both changed bytes after byte 0.
    stampChecksum(section.image);
  }
  return sections;
}

std::optional<std::vector<uint8_t>> PhoneNv::block(uint32_t address,
                                                   const CalibrationStore& store) const {
  // Builds the whole area, then slices out block `index`.
  auto sectionBlock = [&](uint8_t number, NvBlockState state, size_t blocks, size_t index) {
    const std::vector<uint8_t> copy = store.flashCopy(number);
    // A flash copy that a download erased reads as invalid, whatever state is configured.
    if (erasedCopy(copy)) state = NvBlockState::kInvalid;
    const auto area = nvArea(blocks, state, copy);
    const auto from = area.begin() + static_cast<long>(index * kNvBlockBytes);
    return std::vector<uint8_t>(from, from + static_cast<long>(kNvBlockBytes));
  };
  for (size_t i = 0; i < 4; ++i) {
    // Section 0 spans four consecutive blocks. kNvSection0Address + 2048 gives i = 1, which is
    // area bytes 2048..4095, section bytes 2044 onward.
    if (address != kNvSection0Address + i * kNvBlockBytes) continue;
    if (config_.section0Blocks == NvBlockState::kMissing) return std::nullopt;
    return sectionBlock(0, config_.section0Blocks, 4, i);
  }
  if (address == kNvSection19Address) {
    if (config_.section19Block == NvBlockState::kMissing) return std::nullopt;
    return sectionBlock(19, config_.section19Block, 1, 0);
  }
  if (address == kNvProductDigitsAddress) {
    if (config_.productDigitsBlock == NvBlockState::kMissing) return std::nullopt;
    // After erase() the whole digits block is 0xFF, with no validity word.
    if (erased_) return std::vector<uint8_t>(kNvBlockBytes, kErased);
    // This block holds the digits as ASCII text, up to 14 of them, unlike the BCD in section 18.
    const auto* digits = reinterpret_cast<const uint8_t*>(config_.productDigits.data());
    return nvArea(
        1, config_.productDigitsBlock,
        std::span<const uint8_t>(digits, std::min(config_.productDigits.size(), kProductDigits)));
  }
  return std::nullopt;
}

std::vector<uint8_t> PhoneNv::answer(std::span<const uint8_t> request,
                                     const CalibrationStore& store) const {
  using namespace zor::nvwire;
  // The op comes from the raw byte 2 so that even a reply to an undecodable frame echoes it. A
  // request of 2 bytes or fewer uses op 0.
  const uint8_t op = request.size() > 2 ? request[2] : 0;
  auto reply = [op](uint8_t status, std::span<const uint8_t> payload = {}) {
    return encode(Direction::kAnswer, op, status, payload);
  };
  const auto frame = decode(request);
  if (!frame) return reply(kStatusDamaged);
  switch (frame->op) {
    case kOpHello:
      return reply(kStatusOk);
    case kOpProductionText: {
      const auto* text = reinterpret_cast<const uint8_t*>(config_.productionText.data());
      return reply(kStatusOk, std::span<const uint8_t>(text, config_.productionText.size()));
    }
    case kOpReadBlock: {
      uint32_t address = 0;
      uint16_t size = 0;
      // A read size must be between 1 and 2048 bytes.
      if (!parseReadRequest(frame->payload, address, size) || size == 0 || size > kNvBlockBytes)
        return reply(kStatusBadRequest);
      const auto bytes = block(address, store);
      if (!bytes) return reply(kStatusNoBlock);
      // A shorter read returns the first `size` bytes of the block.
      return reply(kStatusOk, std::span<const uint8_t>(*bytes).first(size));
    }
    default:
      return reply(kStatusUnknownOp);
  }
}

}  // namespace zor::sim
