#pragma once
// Bytes from the library's cryptographically strong generator.
#include <cstdint>
#include <span>

namespace zor::crypto {

// Fills `out`; throws CryptoError when the generator cannot deliver.
void randomBytes(std::span<uint8_t> out);

}  // namespace zor::crypto
