/*
 * Puts one set of calibration sections behind two paths. A test process answers the message link,
 * and a PhoneNv answers the NV link from that test process's store. create loads the message
 * layouts, and the private constructor seeds the sections. While awake, feedAwake assembles
 * message-link frames and answers each one whose checksum fits. Between frames it watches for a
 * boot-ROM command, which clears the awake state and returns the rest of the input unprocessed.
 * lineWentQuiet and wake drop any half-read frame or command, and eraseFlash wipes both the store
 * and the product digits.
 */
#include "nxp5209_nv_side.h"

#include "comm/modem_frames.h"
#include "nxp5209_boot_rom.h"

namespace zor::sim {

std::unique_ptr<Nxp5209NvSide> Nxp5209NvSide::create(const Nxp5209NvConfig& config,
                                                     std::string* error) {
  // An empty definitionsDir falls back to the station's own directory.
  const std::string directory =
      config.definitionsDir.empty() ? stationDefinitionsDirectory() : config.definitionsDir;
  auto layouts = loadDefinitionLayouts(directory, error);
  // A failed load yields null; any message is left to loadDefinitionLayouts.
  if (!layouts) return nullptr;
  // Plain new is needed because the constructor is private and make_unique cannot reach it.
  return std::unique_ptr<Nxp5209NvSide>(new Nxp5209NvSide(std::move(layouts), config));
}

Nxp5209NvSide::Nxp5209NvSide(std::unique_ptr<MessageLayouts> layouts, const Nxp5209NvConfig& config)
    : layouts_(std::move(layouts)), nv_(config.nv) {
  TestProcessConfig process;
  // The starting sections are 0, 18 and 19 from nvPhoneSections. A startSections entry replaces a
  // matching image, and entries with other numbers are ignored.
  process.calibration.sections = nvPhoneSections(config.nv);
  for (SimulatedSection& section : process.calibration.sections) {
    // The numbers are kept in order so that sections() can list every section.
    numbers_.push_back(section.number);
    if (auto given = config.startSections.find(section.number); given != config.startSections.end())
      section.image = given->second;
  }
  // layouts_ is declared before process_, so it is destroyed after it.
  process_ = std::make_unique<TestProcess>(*layouts_, process);
}

std::vector<uint8_t> Nxp5209NvSide::answerNv(std::span<const uint8_t> request) const {
  return nv_.answer(request, process_->calibration());
}

void Nxp5209NvSide::wake() {
  awake_ = true;
  // Clears leftovers from before the wake-up so that they cannot join the first frame.
  lineWentQuiet();
}

std::vector<uint8_t> Nxp5209NvSide::feedAwake(std::span<const uint8_t> bytes,
                                              std::vector<std::vector<uint8_t>>& send) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t byte = bytes[i];
    // Between frames a boot-ROM lead cannot start a message-link frame: it
    // may begin a boot-ROM command.
    if (!tracker_.inFrame() && (!command_.empty() || byte == modem::kBootRomLead)) {
      command_.push_back(byte);
      // Bytes are collected until a full command's worth is in, even across calls.
      if (command_.size() < modem::kBootRomCommandSize) continue;
      if (Nxp5209BootRom::isCommand(command_.data(), command_.size())) {
        awake_ = false;
        std::vector<uint8_t> rest = std::move(command_);
        command_.clear();
        // For example, with the lead at i = 5 of 10 bytes and a command complete at i = 8, the
        // four command bytes plus bytes 9 onward are returned for the boot ROM.
        rest.insert(rest.end(), bytes.begin() + static_cast<long>(i) + 1, bytes.end());
        return rest;
      }
      // Not a command: the lead was noise, the bytes after it are looked at again.
      std::vector<uint8_t> again(command_.begin() + 1, command_.end());
      command_.clear();
      // The bytes after the lead may hold another lead, so they go through the same parsing.
      std::vector<uint8_t> rest = feedAwake(again, send);
      // When the re-parse found a command, the phone has left the message link, so the unread
      // input is handed back with it.
      if (!awake_) {
        rest.insert(rest.end(), bytes.begin() + static_cast<long>(i) + 1, bytes.end());
        return rest;
      }
      continue;
    }
    const auto event = tracker_.feed(byte);
    if (event == msglink::FrameTracker::Event::FrameStarted) frame_.clear();
    // frame_ collects from the start byte through the byte that completes the frame, inclusive.
    if (tracker_.inFrame() || event == msglink::FrameTracker::Event::FrameComplete)
      frame_.push_back(byte);
    if (event != msglink::FrameTracker::Event::FrameComplete) continue;
    // A frame whose checksum fails is dropped without any answer.
    if (msglink::checksumFits(frame_)) {
      const auto message = std::span<const uint8_t>(frame_).subspan(
          msglink::kFrameHeaderBytes, frame_.size() - msglink::kFrameOverheadBytes);
      for (const auto& answer : process_->answer(message))
        send.push_back(msglink::encodeFrame(answer));
    }
    frame_.clear();
  }
  // An empty result means every byte was consumed and the phone is still awake.
  return {};
}

void Nxp5209NvSide::lineWentQuiet() {
  tracker_.reset();
  frame_.clear();
  command_.clear();
}

void Nxp5209NvSide::eraseFlash() {
  // This fills the store's flash and RAM areas alike with 0xFF, while nv_ drops the product
  // digits.
  process_->eraseCalibration();
  nv_.erase();
}

std::map<uint8_t, std::vector<uint8_t>> Nxp5209NvSide::sections() const {
  std::map<uint8_t, std::vector<uint8_t>> sections;
  // Only flash copies are taken, because they are what the phone keeps.
  for (uint8_t number : numbers_) sections[number] = process_->calibration().flashCopy(number);
  return sections;
}

}  // namespace zor::sim
