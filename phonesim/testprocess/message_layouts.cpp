/*
 * Reads and writes message fields by name through a MessageLayouts, and says where a station keeps
 * its definition files. Each Message keeps a pointer to its layouts, so the layouts must outlive
 * it. Every get and set asks the layouts for the field's offset and size and then moves that many
 * bytes least significant first, so the message holds no layout knowledge of its own.
 */
#include "message_layouts.h"

#include "zor/platform/system.h"

namespace zor::sim {

std::string stationDefinitionsDirectory() {
  return zor::platform::programDirectory() + "/config/interdep";
}

Message::Message(const MessageLayouts& layouts, std::string type, std::vector<uint8_t> bytes)
    : layouts_(&layouts), type_(std::move(type)), bytes_(std::move(bytes)) {}

// An unknown type gives size 0 plus extraBytes. The length field is then written only if its spot
// fits in those bytes.
Message Message::make(const MessageLayouts& layouts, std::string type, size_t extraBytes) {
  const size_t size = layouts.sizeOf(type).value_or(0) + extraBytes;
  Message message(layouts, std::move(type), std::vector<uint8_t>(size, 0));
  // Only the field's bytes are written, so with a 2-byte length a size of 0x10004 would be stored
  // as 4.
  message.set("s_MsgHeader.v_Length", static_cast<uint32_t>(size));
  return message;
}

uint32_t Message::get(std::string_view path) const {
  const auto spot = layouts_->field(type_, path);
  if (!spot || spot->offset + spot->size > bytes_.size()) return 0;
  uint32_t value = 0;
  // For example, bytes 34 12 at the field's offset give 0x1234.
  for (size_t i = 0; i < spot->size; ++i) value |= uint32_t{bytes_[spot->offset + i]} << (8 * i);
  return value;
}

void Message::set(std::string_view path, uint32_t value) {
  const auto spot = layouts_->field(type_, path);
  if (!spot || spot->offset + spot->size > bytes_.size()) return;
  for (size_t i = 0; i < spot->size; ++i)
    bytes_[spot->offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// An unknown symbol name, the empty string included, is written as 0.
void Message::setHeader(std::string_view transmitter, std::string_view receiver,
                        std::string_view operation) {
  set("s_MsgHeader.s_Transmitter", layouts_->symbol(transmitter).value_or(0));
  set("s_MsgHeader.s_Receiver", layouts_->symbol(receiver).value_or(0));
  set("s_MsgHeader.v_OperationType", layouts_->symbol(operation).value_or(0));
}

std::span<const uint8_t> Message::tail() const {
  // When the bytes are shorter than the structure, the tail is empty rather than out of range.
  const size_t size = std::min(layouts_->sizeOf(type_).value_or(0), bytes_.size());
  return std::span<const uint8_t>(bytes_).subspan(size);
}

}  // namespace zor::sim
