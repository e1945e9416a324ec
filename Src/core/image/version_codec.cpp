/*
 * Turns version texts into the bytes stored in an image header and back, and tells whether two
 * stored versions match. The built-in codec packs "a.b.c.d" into 8 bytes. The policy codec passes
 * each call to an operations table from a dynamically loaded library and serializes those calls
 * with a mutex. loadVersionCodec prefers the library and falls back to the built-in codec.
 * versionCodec() loads one codec for the whole process on its first call.
 */
#include "image/version_codec.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "image/little_endian.h"
#include "zor/platform/system.h"

namespace zor {
namespace {

constexpr size_t kBuiltInVersionBytes = 8;

// One point-separated part: a non-empty run of digits no larger than `max`.
bool parsePart(std::string_view part, uint32_t max, uint32_t& value) {
  if (part.empty()) return false;
  if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // Leading zeros do not count against the range: "0007" is 7.
  uint64_t v = 0;
  for (char c : part) {
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // The range is checked after each digit, so a long run stops before the 64-bit value can
    // overflow. For example, "256" against 255 fails at its third digit.
    if (v > max) return false;
  }
  value = static_cast<uint32_t>(v);
  return true;
}

uint32_t clampLength(size_t n) {
  // Sizes above 4 GiB are capped at the largest 32-bit value, because the library's interface
  // takes 32-bit lengths.
  return static_cast<uint32_t>(std::min<size_t>(n, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

std::optional<std::vector<uint8_t>> BuiltInVersionCodec::encode(std::string_view text) const {
  constexpr uint32_t kLimits[4] = {0xFF, 0xFF, 0xFFFF, 0xFFFFFFFF};
  uint32_t parts[4] = {};
  for (int i = 0; i < 4; ++i) {
    size_t dot = text.find('.');
    bool last = i == 3;
    // Each of the first three parts must end at a dot and the last must not, so "1.2.3" and
    // "1.2.3.4.5" are both refused.
    if (last != (dot == std::string_view::npos)) return std::nullopt;
    if (!parsePart(text.substr(0, dot), kLimits[i], parts[i])) return std::nullopt;
    text = last ? std::string_view() : text.substr(dot + 1);
  }
  std::vector<uint8_t> bytes(kBuiltInVersionBytes);
  bytes[0] = static_cast<uint8_t>(parts[0]);
  bytes[1] = static_cast<uint8_t>(parts[1]);
  detail::writeLe16(bytes.data() + 2, static_cast<uint16_t>(parts[2]));
  detail::writeLe32(bytes.data() + 4, parts[3]);
  return bytes;
}

std::optional<std::string> BuiltInVersionCodec::decode(std::span<const uint8_t> bytes) const {
  // Only the first 8 bytes are read, and any bytes after them are ignored.
  if (bytes.size() < kBuiltInVersionBytes) return std::nullopt;
  // d is unsigned 32-bit on encoding, so it is shown unsigned as well:
  // every text that encodes decodes back to itself.
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." +
         std::to_string(detail::readLe16(bytes.data() + 2)) + "." +
         std::to_string(detail::readLe32(bytes.data() + 4));
}

bool BuiltInVersionCodec::matches(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
  if (a.size() < kBuiltInVersionBytes || b.size() < kBuiltInVersionBytes) return false;
  // Only the fourth part (bytes 4-7) is compared, so versions that differ only in a, b or c still
  // match.
  return std::equal(a.begin() + 4, a.begin() + 8, b.begin() + 4);
}

bool isUsableVersionPolicy(const ZorVersionPolicy* policy) {
  if (policy == nullptr || policy->ops == nullptr) return false;
  const ZorVersionPolicyOps& ops = *policy->ops;
  // Every one of the four operations is required: the codec calls all of them, and release is
  // called in the destructor.
  return ops.release != nullptr && ops.compare != nullptr && ops.encode != nullptr &&
         ops.decode != nullptr;
}

PolicyVersionCodec::PolicyVersionCodec(platform::DynamicLibrary library, ZorVersionPolicy* policy)
    : library_(std::move(library)), policy_(policy) {}

PolicyVersionCodec::~PolicyVersionCodec() {
  std::lock_guard lock(mutex_);
  // The policy object is released while the library is still loaded, because its release code
  // lives in that library. Only after that is the library unloaded.
  policy_->ops->release(policy_, 1);
  policy_ = nullptr;
  library_.unload();
}

std::optional<std::vector<uint8_t>> PolicyVersionCodec::encode(std::string_view text) const {
  // The copy gives the library a NUL-terminated string, since the view may not end in one.
  std::string terminated(text);
  std::vector<uint8_t> bytes(kVersionBytesCapacity, 0);
  uint32_t length = static_cast<uint32_t>(bytes.size());
  std::lock_guard lock(mutex_);
  // The length goes in as the buffer's capacity and comes back as the number of bytes written; a
  // return of 0 means failure.
  if (policy_->ops->encode(policy_, terminated.c_str(), bytes.data(), &length) == 0) {
    return std::nullopt;
  }
  // A length beyond the buffer would mean the library wrote past it; its
  // output cannot be trusted then.
  if (length > bytes.size()) return std::nullopt;
  bytes.resize(length);
  return bytes;
}

std::optional<std::string> PolicyVersionCodec::decode(std::span<const uint8_t> bytes) const {
  char text[kVersionTextCapacity] = {};
  uint32_t length = sizeof text;
  std::lock_guard lock(mutex_);
  if (policy_->ops->decode(policy_, bytes.data(), clampLength(bytes.size()), text, &length) == 0) {
    return std::nullopt;
  }
  // A length that fills the whole buffer leaves no room for a terminator, so the result is
  // refused. Otherwise the text ends at its first NUL.
  if (length >= sizeof text) return std::nullopt;
  return std::string(text, std::find(text, text + length, '\0'));
}

bool PolicyVersionCodec::matches(std::span<const uint8_t> a, std::span<const uint8_t> b) const {
  std::lock_guard lock(mutex_);
  return policy_->ops->compare(policy_, a.data(), clampLength(a.size()), b.data(),
                               clampLength(b.size())) != 0;
}

std::string PolicyVersionCodec::origin() const {
  std::string file = library_.fileName();
  // An empty file name falls back to the library's configured name.
  return file.empty() ? std::string(ZOR_VERSION_POLICY_LIBRARY) : file;
}

std::unique_ptr<VersionCodec> loadVersionCodec(const std::string& directory, std::string* why) {
  // Every failure returns the built-in codec, never null, and puts the reason into `why` when the
  // caller asked for it.
  auto fallBack = [why](std::string reason) -> std::unique_ptr<VersionCodec> {
    if (why != nullptr) *why = std::move(reason);
    return std::make_unique<BuiltInVersionCodec>();
  };
  platform::DynamicLibrary library;
  std::string path = directory + "/" + ZOR_VERSION_POLICY_LIBRARY;
  if (!library.load(path)) return fallBack(library.lastError());
  auto get = library.function<ZorGetVersionPolicyFn>(ZOR_VERSION_POLICY_EXPORT);
  if (get == nullptr) return fallBack(path + " has no " ZOR_VERSION_POLICY_EXPORT);
  ZorVersionPolicy* policy = get();
  if (!isUsableVersionPolicy(policy)) {
    return fallBack(path + ": " ZOR_VERSION_POLICY_EXPORT " gave no usable codec");
  }
  // On success `why` is cleared, so a stale reason from an earlier call does not remain.
  if (why != nullptr) why->clear();
  return std::make_unique<PolicyVersionCodec>(std::move(library), policy);
}

const VersionCodec& versionCodec() {
  // Destroyed with the other statics at program end, which releases the
  // library's object before the library goes.
  static const std::unique_ptr<VersionCodec> codec =
      loadVersionCodec(platform::programsDirectory());
  return *codec;
}

}  // namespace zor
