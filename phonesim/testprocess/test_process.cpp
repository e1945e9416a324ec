/*
 * Plays the phone's test process, turning each received message into zero or more answer messages.
 * The header is read first to pick the case. The ping is echoed, activation and identification are
 * stored, and main events go on to allocation, freeing and memory access on a byte vector that
 * stands for the phone's RAM. Every field is reached by name through the layouts, so the same code
 * follows whichever layouts it is given. Allocations move forward only: nextFree_ never goes back,
 * so freeing removes the bookkeeping entry but does not reuse the space.
 */
#include "test_process.h"

#include <algorithm>

namespace zor::sim {
namespace {

constexpr uint32_t kNoError = 0;
constexpr uint32_t kRefused = 1;
// Allocations are 32-byte aligned, as the phone's pools hand them out.
constexpr uint32_t kAllocationAlignment = 32;
// An answer must fit a message's 16-bit length field.
constexpr uint32_t kMaxMessageBytes = 0xFFFF;

}  // namespace

TestProcess::TestProcess(const MessageLayouts& layouts, TestProcessConfig config)
    : layouts_(layouts), config_(config), ram_(config.ramBytes, 0) {}

uint32_t TestProcess::symbol(std::string_view name) const {
  return layouts_.symbol(name).value_or(0);
}

std::vector<uint8_t> TestProcess::backgroundLoopMessage() const {
  Message message =
      Message::make(layouts_, config_.oldBackgroundLoop ? "t_vyrmain_BackGroundLoopScPc"
                                                        : "t_vyrmain_NewBackGroundLoopScPc");
  // With the older structure there is no v_Identity field, so the set below writes nothing and
  // only the header and mode are filled in.
  message.setHeader("PROCESS_ENV", "PROCESS_PC", "VYR_BACKGROUND_LOOP_REQ");
  message.set("v_Identity", symbol("VYR_BACKGROUND_LOOP_IDENTITY_FLASH"));
  message.set("v_Mode", 0);
  return message.bytes();
}

std::vector<uint8_t> TestProcess::generic(uint32_t operation, uint32_t command,
                                          uint32_t error) const {
  Message answer = Message::make(layouts_, "t_vyrtop_GenericScPc");
  // The empty operation name yields 0 here and is overwritten just below, because callers pass the
  // operation as a value.
  answer.setHeader("PROCESS_VYR", "PROCESS_PC", "");
  answer.set("s_MsgHeader.v_OperationType", operation);
  answer.set("v_Command", command);
  answer.set("v_Error", error);
  return answer.bytes();
}

std::vector<std::vector<uint8_t>> TestProcess::answer(std::span<const uint8_t> bytes) {
  // Anything shorter than a header (8 bytes when the layouts lack t_MsgHeader) gets no answer.
  if (bytes.size() < layouts_.sizeOf("t_MsgHeader").value_or(8)) return {};
  // Every message begins with the header: read it through any message type.
  const Message header(layouts_, "t_vyrtop_GenericPcSc",
                       std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const uint32_t transmitter = header.get("s_MsgHeader.s_Transmitter");
  const uint32_t receiver = header.get("s_MsgHeader.s_Receiver");
  const uint32_t operation = header.get("s_MsgHeader.v_OperationType");
  const std::vector<uint8_t> copy(bytes.begin(), bytes.end());

  // The link's ping goes from the PC to the PC and comes back as it went.
  if (transmitter == symbol("PROCESS_PC") && receiver == symbol("PROCESS_PC") &&
      operation == symbol("VYR_MAIN_EVENT")) {
    Message echo(layouts_, "t_vyrtop_GenericPcSc", copy);
    // Inverts the low 16 bits of the command, for example 0x0209 becomes 0xFDF6, which a ping
    // check will see as a mismatch.
    if (config_.wrongEcho) echo.set("v_Command", echo.get("v_Command") ^ 0xFFFF);
    return {echo.bytes()};
  }
  // Apart from the ping, only messages addressed to PROCESS_VYR are answered.
  if (receiver != symbol("PROCESS_VYR")) return {};
  if (operation == symbol("VYR_INIT_REQ")) {
    const Message request(layouts_, "t_vyrmain_ActivationPcSc", copy);
    if (request.get("v_Command") != symbol("VYR_MAIN_ACTIVATION")) return {};
    activation_ = request.get("v_Activation");
    return {generic(symbol("VYR_MAIN_ACTIVATION"), request.get("v_Command"), kNoError)};
  }
  if (operation == symbol("VYR_ID_EVENT")) {
    const Message request(layouts_, "t_vyrmain_IdentificationPcSc", copy);
    if (request.get("v_Command") != symbol("VYR_IDENTIFY")) return {};
    pin_ = request.get("v_PIN");
    // With the flag the PIN's complement follows the structure.
    uint32_t error = kNoError;
    if (const auto tail = request.tail(); tail.size() >= 4) {
      // The four tail bytes are read least significant first. For PIN 0x00001234 the expected
      // complement is 0xFFFFEDCB.
      const uint32_t complement = tail[0] | tail[1] << 8 | tail[2] << 16 | uint32_t{tail[3]} << 24;
      // The PIN is stored even when the complement does not match. Without a tail the PIN is
      // simply accepted.
      if (complement != ~pin_) error = kRefused;
    }
    return {generic(symbol("VYR_ID_EVENT"), request.get("v_Command"), error)};
  }
  if (operation == symbol("VYR_MAIN_EVENT")) return mainEvent(copy);
  return {};
}

std::vector<std::vector<uint8_t>> TestProcess::mainEvent(const std::vector<uint8_t>& bytes) {
  const uint32_t command = Message(layouts_, "t_vyrtop_GenericPcSc", bytes).get("v_Command");
  if (command == symbol("VYR_MAIN_ALLOCATE_RAM_REQ"))
    return {allocate(Message(layouts_, "t_vyrmain_AllocateRAMPcSc", bytes))};
  if (command == symbol("VYR_MAIN_FREE_RAM_REQ") ||
      command == symbol("VYR_MAIN_FREE_RAM_32BYTES_ALIGNED_REQ")) {
    const Message request(layouts_, "t_vyrmain_FreeRAMPcSc", bytes);
    // Only an exact start address returned by allocate is found. Both free commands are handled
    // the same way.
    const bool known = allocated_.erase(request.get("v_Address")) == 1;
    return {generic(symbol("VYR_MAIN_FREE_RAM_CNF"), command, known ? kNoError : kRefused)};
  }
  if (command == symbol("VYR_MAIN_WRITE_MEM_REQ")) {
    const Message request(layouts_, "t_vyrmain_WriteMEMPcSc", bytes);
    const auto data = request.tail();
    const uint32_t size = request.get("v_Size");
    // v_Size may be smaller than the data that follows, and the extra bytes are ignored. A larger
    // v_Size is refused before any RAM is touched.
    const bool written =
        size <= data.size() && writeRam(request.get("p_Address"), data.first(size));
    return {generic(symbol("VYR_MAIN_WRITE_MEM_CNF"), command, written ? kNoError : kRefused)};
  }
  if (command == symbol("VYR_MAIN_READ_MEM_REQ")) {
    const Message request(layouts_, "t_vyrmain_ReadMEMPcSc", bytes);
    const size_t headerBytes = layouts_.sizeOf("t_vyrmain_ReadMEMScPc").value_or(0);
    std::vector<uint8_t> data;
    const uint32_t size = request.get("v_Size");
    const bool read =
        size <= kMaxMessageBytes - headerBytes && readRam(request.get("p_Address"), size, data);
    Message answer = Message::make(layouts_, "t_vyrmain_ReadMEMScPc", data.size());
    answer.setHeader("PROCESS_VYR", "PROCESS_PC", "VYR_MAIN_READ_MEM_CNF");
    answer.set("v_Command", command);
    answer.set("v_Error", read ? kNoError : kRefused);
    std::copy(data.begin(), data.end(),
              answer.bytes().begin() + static_cast<std::ptrdiff_t>(headerBytes));
    return {answer.bytes()};
  }
  return {};  // blocking defence, watchdog ...: taken without an answer
}

std::vector<uint8_t> TestProcess::allocate(const Message& request) {
  const uint32_t size = request.get("v_Size");
  const uint32_t start =
      (nextFree_ + kAllocationAlignment - 1) / kAllocationAlignment * kAllocationAlignment;
  // Written as a subtraction so that start plus size cannot overflow. A zero size is refused.
  const bool fits = size > 0 && start <= config_.ramBytes && size <= config_.ramBytes - start;
  Message answer = Message::make(layouts_, "t_vyrmain_AllocateRAMScPc");
  answer.setHeader("PROCESS_VYR", "PROCESS_PC", "VYR_MAIN_ALLOCATE_RAM_CNF");
  answer.set("v_Command", request.get("v_Command"));
  answer.set("v_Error", fits ? kNoError : kRefused);
  if (fits) {
    nextFree_ = start + size;
    allocated_[config_.ramBase + start] = size;
    answer.set("v_Size", size);
    answer.set("v_Address", config_.ramBase + start);
  }
  return answer.bytes();
}

bool TestProcess::inRam(uint32_t address, uint32_t size) const {
  // An address exactly at the end passes only with size 0. With the default 1 MiB at 0x20000000,
  // reading 16 bytes at 0x200FFFF0 succeeds and 17 bytes fails.
  return address >= config_.ramBase && address - config_.ramBase <= config_.ramBytes &&
         size <= config_.ramBytes - (address - config_.ramBase);
}

bool TestProcess::readRam(uint32_t address, uint32_t size, std::vector<uint8_t>& out) const {
  if (!inRam(address, size)) return false;
  const auto begin = ram_.begin() + (address - config_.ramBase);
  out.assign(begin, begin + size);
  return true;
}

bool TestProcess::writeRam(uint32_t address, std::span<const uint8_t> data) {
  if (!inRam(address, static_cast<uint32_t>(data.size()))) return false;
  std::copy(data.begin(), data.end(), ram_.begin() + (address - config_.ramBase));
  return true;
}

}  // namespace zor::sim
