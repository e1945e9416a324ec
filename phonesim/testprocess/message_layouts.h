#pragma once
// Where the phone's test process learns the layout of the messages it
// speaks: symbol values (processes, operation types, commands) and the place
// of each field of a message structure, looked up by name.
//
// The station's definition files (symbol.def, symbol.top) are the one source
// of these: the phone reads them with the same readers as the message
// description. Nothing outside this seam knows an offset or a value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zor::sim {

struct FieldSpot {
  size_t offset = 0;
  size_t size = 0;  // 1, 2 or 4 bytes
};

class MessageLayouts {
 public:
  virtual ~MessageLayouts() = default;
  virtual std::optional<uint32_t> symbol(std::string_view name) const = 0;
  virtual std::optional<size_t> sizeOf(std::string_view type) const = 0;
  virtual std::optional<FieldSpot> field(std::string_view type, std::string_view path) const = 0;
};

// The layouts of the definition files in `directory`; null with *error set
// when they cannot be read.
std::unique_ptr<MessageLayouts> loadDefinitionLayouts(const std::string& directory,
                                                      std::string* error = nullptr);
// Where a station keeps them: config/interdep/ of the program directory.
std::string stationDefinitionsDirectory();

// A message of a named structure type, read and written by field path in the
// phone's byte order (least significant byte first). Unknown fields read as 0
// and are not written; a field past the end of the bytes is neither.
class Message {
 public:
  Message(const MessageLayouts& layouts, std::string type, std::vector<uint8_t> bytes);
  // A zeroed message of the structure's size plus `extraBytes`, its length
  // field set to the whole.
  static Message make(const MessageLayouts& layouts, std::string type, size_t extraBytes = 0);

  uint32_t get(std::string_view path) const;
  void set(std::string_view path, uint32_t value);
  // Sets the header from symbol names.
  void setHeader(std::string_view transmitter, std::string_view receiver,
                 std::string_view operation);

  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }
  // The bytes behind the structure.
  std::span<const uint8_t> tail() const;

 private:
  const MessageLayouts* layouts_;
  std::string type_;
  std::vector<uint8_t> bytes_;
};

}  // namespace zor::sim
