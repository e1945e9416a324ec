/*
 * Simulates a parameter manager's section store in one byte array at config_.base. Each section
 * has a flash copy followed by a RAM image of the same size. answer reads the operation from the
 * shared message header and serves status requests from the RAM image's header fields, and update
 * requests by copying between flash and RAM. read and write give raw access, bounded by contains,
 * and erase fills the whole array with 0xFF.
 */
#include "calibration_store.h"

#include <algorithm>

namespace zor::sim {
namespace {

// Reported as the default address when a section has no default copy or is unknown.
constexpr uint32_t kNoDefaultCopy = 0xFFFFFFFF;
constexpr uint32_t kSignature = 0x31323334;
constexpr uint8_t kUpdateFlashFromRam = 0;
constexpr uint8_t kUpdateRamFromFlash = 1;
// The v_Error value for an unknown section or an update mode above 3.
constexpr uint32_t kRefused = 1;

}  // namespace

std::vector<uint8_t> sampleSectionImage(uint8_t number, uint16_t size, uint8_t version) {
  std::vector<uint8_t> image(size, 0);
  // Body pattern (i*13 + number*7) mod 256 from byte 8 on, leaving bytes 0..7 for the header.
  for (size_t i = 8; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + number * 7);
  // A section smaller than 8 bytes stays all zeros, with no header or checksum.
  if (size < 8) return image;
  image[1] = version;
  // The size is stored little-endian: 6864 = 0x1AD0 gives D0 at byte 2 and 1A at byte 3.
  image[2] = static_cast<uint8_t>(size);
  image[3] = static_cast<uint8_t>(size >> 8);
  // The signature goes into bytes 4..7, lowest byte first.
  for (int i = 0; i < 4; ++i) image[4 + i] = static_cast<uint8_t>(kSignature >> (8 * i));
  uint8_t sum = 0;
  // Byte 0 is the low 8 bits of the sum of bytes 1 onward, the same rule as stampChecksum.
  for (size_t i = 1; i < image.size(); ++i) sum = static_cast<uint8_t>(sum + image[i]);
  image[0] = sum;
  return image;
}

CalibrationStore::CalibrationStore(const MessageLayouts& layouts, CalibrationStoreConfig config)
    : layouts_(layouts), config_(std::move(config)) {
  uint32_t offset = 0;
  for (const SimulatedSection& section : config_.sections) {
    // For sections 0 (6864), 18 (24) and 19 (132), flash and RAM sit at 0/6864, 13728/13752 and
    // 13776/13908, for 14040 bytes in all.
    placed_.push_back({section, offset, offset + section.sizeBytes});
    offset += 2u * section.sizeBytes;
  }
  memory_.assign(offset, 0);
  for (const Placed& place : placed_) {
    auto image = place.section.image.empty()
                     ? sampleSectionImage(place.section.number, place.section.sizeBytes,
                                          place.section.version)
                     : place.section.image;
    // A given image is truncated or zero-padded to sizeBytes, and both copies start out identical.
    image.resize(place.section.sizeBytes, 0);
    std::copy(image.begin(), image.end(), memory_.begin() + place.flashOffset);
    std::copy(image.begin(), image.end(), memory_.begin() + place.ramOffset);
  }
}

void CalibrationStore::erase() {
  // This wipes RAM images as well as flash copies.
  std::fill(memory_.begin(), memory_.end(), 0xFF);
}

const CalibrationStore::Placed* CalibrationStore::find(uint8_t number) const {
  // With duplicate numbers, the first section wins.
  for (const Placed& place : placed_)
    if (place.section.number == number) return &place;
  return nullptr;
}

bool CalibrationStore::contains(uint32_t address, uint32_t size) const {
  // Compares by subtraction so that address+size is never formed. For 14040 bytes, base+14040 with
  // size 0 passes, while base+14000 with size 41 fails.
  return address >= config_.base && address - config_.base <= memory_.size() &&
         size <= memory_.size() - (address - config_.base);
}

bool CalibrationStore::read(uint32_t address, uint32_t size, std::vector<uint8_t>& out) const {
  if (!contains(address, size)) return false;
  const auto begin = memory_.begin() + (address - config_.base);
  // out is replaced, not appended to.
  out.assign(begin, begin + size);
  return true;
}

bool CalibrationStore::write(uint32_t address, std::span<const uint8_t> data) {
  if (!contains(address, static_cast<uint32_t>(data.size()))) return false;
  std::copy(data.begin(), data.end(), memory_.begin() + (address - config_.base));
  return true;
}

std::vector<uint8_t> CalibrationStore::ramImage(uint8_t number) const {
  const Placed* place = find(number);
  if (place == nullptr) return {};
  const auto begin = memory_.begin() + place->ramOffset;
  return {begin, begin + place->section.sizeBytes};
}

std::vector<uint8_t> CalibrationStore::flashCopy(uint8_t number) const {
  const Placed* place = find(number);
  if (place == nullptr) return {};
  const auto begin = memory_.begin() + place->flashOffset;
  return {begin, begin + place->section.sizeBytes};
}

std::vector<std::vector<uint8_t>> CalibrationStore::answer(const std::vector<uint8_t>& request) {
  // Every message begins with the header: read it through either request.
  const Message header(layouts_, "t_pmg_VyrStatusSectionReq", request);
  const uint32_t operation = header.get("s_MsgHeader.v_OperationType");
  if (operation == layouts_.symbol("MOBI_PMG_VYR_STATUS_SECTION_REQ")) {
    ++statusRequests_;
    const Message status(layouts_, "t_pmg_VyrStatusSectionReq", request);
    // The answer list holds one message.
    return {this->status(static_cast<uint8_t>(status.get("v_SectionNumber")))};
  }
  if (operation == layouts_.symbol("MOBI_PMG_VYR_UPDATE_SECTION_REQ")) {
    const Message update(layouts_, "t_pmg_VyrUpdateSectionReq", request);
    return {this->update(static_cast<uint8_t>(update.get("v_SectionNumber")),
                         static_cast<uint8_t>(update.get("v_UpdateMode")))};
  }
  // Any other operation gets no answer.
  return {};
}

std::vector<uint8_t> CalibrationStore::status(uint8_t number) const {
  Message answer = Message::make(layouts_, "t_pmg_VyrStatusSectionCnf");
  answer.setHeader("PROCESS_PMG", "PROCESS_PC", "MOBI_PMG_VYR_STATUS_SECTION_CNF");
  const Placed* place = find(number);
  if (place == nullptr) {
    // An unknown section: no copy anywhere, size 0.
    answer.set("v_DefaultSectionAddress", kNoDefaultCopy);
    return answer.bytes();
  }
  // Reported addresses are base plus the internal offsets.
  const uint32_t ram = config_.base + place->ramOffset;
  answer.set("v_DefaultSectionAddress",
             place->section.defaultCopy ? config_.base + place->flashOffset : kNoDefaultCopy);
  answer.set("v_RamImageSectionAddress", ram);
  answer.set("v_SectionStatus", place->section.status);
  answer.set("v_CipheredSection", place->section.ciphered);
  // The header as the RAM image holds it now.
  const Message image(layouts_, "t_hee_SectionHeader", ramImage(number));
  for (const char* field : {"v_hee_CheckSum", "v_hee_Version"})
    answer.set(std::string("s_SectionHeader.") + field, image.get(field));
  answer.set("s_SectionHeader.v_hee_SectionSize", place->section.sizeBytes);
  return answer.bytes();
}

std::vector<uint8_t> CalibrationStore::update(uint8_t number, uint8_t mode) {
  Message answer = Message::make(layouts_, "t_pmg_VyrUpdateSectionCnf");
  // wrongUpdateAnswer puts the status confirm's operation into an update confirm's layout.
  answer.setHeader("PROCESS_PMG", "PROCESS_PC",
                   config_.wrongUpdateAnswer ? "MOBI_PMG_VYR_STATUS_SECTION_CNF"
                                             : "MOBI_PMG_VYR_UPDATE_SECTION_CNF");
  const Placed* place = find(number);
  uint32_t error = place == nullptr ? kRefused : 0;
  if (place != nullptr) {
    const auto flash = memory_.begin() + place->flashOffset;
    const auto ram = memory_.begin() + place->ramOffset;
    // Mode 1 copies flash to RAM and mode 0 copies RAM to flash. Modes 2 and 3 succeed without
    // copying, and modes above 3 are refused.
    if (mode == kUpdateRamFromFlash) {
      std::copy(flash, flash + place->section.sizeBytes, ram);
    } else if (mode == kUpdateFlashFromRam) {
      std::copy(ram, ram + place->section.sizeBytes, flash);
    } else if (mode > 3) {
      error = kRefused;
    }
  }
  answer.set("v_Error", error);
  return answer.bytes();
}

}  // namespace zor::sim
