#pragma once
// The hardware version codec: turns the version text a.b.c.d into the bytes a
// merged image stores, those bytes back into text, and compares two encoded
// versions. A station may supply its own rules in "versionpolicy.so" in the
// program directory; without it the built-in rules apply:
//   encode  a, b 0-255, c 0-65535, d 0-4294967295, each a non-empty run of
//           decimal digits, joined by points -> a, b, c (LE16), d (LE32)
//   decode  at least 8 bytes -> "a.b.c.d"
//   compare at least 8 bytes each; equal when the d parts are equal
// All operations may be called from several threads at once.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/version_policy_abi.h"
#include "zor/platform/dynlib.h"

namespace zor {

inline constexpr size_t kVersionTextCapacity = 64;   // decoded text incl. terminator
inline constexpr size_t kVersionBytesCapacity = 64;  // encode output buffer

class VersionCodec {
 public:
  virtual ~VersionCodec() = default;
  // The encoded bytes, or nothing when the text is not a version.
  virtual std::optional<std::vector<uint8_t>> encode(std::string_view text) const = 0;
  // The text, or nothing when the bytes are not a version.
  virtual std::optional<std::string> decode(std::span<const uint8_t> bytes) const = 0;
  virtual bool matches(std::span<const uint8_t> a, std::span<const uint8_t> b) const = 0;
  // "built-in", or the path of the library that supplies the rules.
  virtual std::string origin() const = 0;
};

class BuiltInVersionCodec final : public VersionCodec {
 public:
  std::optional<std::vector<uint8_t>> encode(std::string_view text) const override;
  std::optional<std::string> decode(std::span<const uint8_t> bytes) const override;
  bool matches(std::span<const uint8_t> a, std::span<const uint8_t> b) const override;
  std::string origin() const override { return "built-in"; }
};

// A codec object of the policy library. Calls into the object are serialised
// (its thread safety is unknown). On destruction the object is released with
// the value 1 and then the library is unloaded.
class PolicyVersionCodec final : public VersionCodec {
 public:
  // `policy` must have all four operations.
  PolicyVersionCodec(platform::DynamicLibrary library, ZorVersionPolicy* policy);
  ~PolicyVersionCodec() override;
  PolicyVersionCodec(const PolicyVersionCodec&) = delete;
  PolicyVersionCodec& operator=(const PolicyVersionCodec&) = delete;

  std::optional<std::vector<uint8_t>> encode(std::string_view text) const override;
  std::optional<std::string> decode(std::span<const uint8_t> bytes) const override;
  bool matches(std::span<const uint8_t> a, std::span<const uint8_t> b) const override;
  std::string origin() const override;

 private:
  mutable std::mutex mutex_;
  platform::DynamicLibrary library_;
  ZorVersionPolicy* policy_;
};

// True when `policy` is an object with all four operations.
bool isUsableVersionPolicy(const ZorVersionPolicy* policy);

// The codec of "versionpolicy.so" in `directory` when the library loads, has
// the export and the export gives a usable object; the built-in codec
// otherwise. `why` (optional) receives the reason for a fall-back.
std::unique_ptr<VersionCodec> loadVersionCodec(const std::string& directory,
                                               std::string* why = nullptr);

// The program's codec, loaded from the program directory on first use and
// released when the program ends.
const VersionCodec& versionCodec();

}  // namespace zor
