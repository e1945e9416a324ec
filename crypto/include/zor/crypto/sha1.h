#pragma once
// SHA-1, in one piece or fed in pieces (a component file of any size is
// digested through a bounded buffer). One object is not shared by threads.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace zor::crypto {

inline constexpr size_t kSha1DigestBytes = 20;
using Sha1Digest = std::array<uint8_t, kSha1DigestBytes>;

class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  void update(std::span<const uint8_t> bytes);
  // The digest of everything fed since construction or the last finish();
  // the object then starts afresh.
  Sha1Digest finish();

  static Sha1Digest of(std::span<const uint8_t> bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zor::crypto
