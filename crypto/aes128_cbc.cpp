/*
 * Encrypts and decrypts AES-128-CBC through the OpenSSL EVP cipher interface with padding turned
 * off. Both public functions pass a direction flag to one shared routine, which checks the block
 * size, sets up a fresh context, runs update and final in one go, and trims the output to what the
 * library wrote.
 */
#include "zor/crypto/aes128_cbc.h"

#include <openssl/evp.h>

#include <memory>

#include "zor/crypto/crypto_error.h"

namespace zor::crypto {
namespace {

// Lets a unique_ptr own an EVP_CIPHER_CTX, so the context is freed on every return and on every
// throw.
struct ContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::vector<uint8_t> run(bool encrypt, const Aes128Key& key, const AesIv& iv,
                         std::span<const uint8_t> input) {
  // The length is checked before any context exists. An empty input passes this check because 0 is
  // a multiple of 16.
  if (input.size() % kAesBlockBytes != 0) {
    throw CryptoError("AES-CBC without padding needs whole 16-byte blocks");
  }
  std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(),
                                    iv.data(), encrypt ? 1 : 0) != 1) {
    detail::throwLibraryError("AES-128-CBC cannot be started");
  }
  // With padding left on, final would add a whole block (32 bytes in, 48 out) and decryption would
  // strip bytes from the end. Turning it off keeps the output the same length as the input.
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  // The extra block is the room the library asks for across update and final. With padding off,
  // written + tail equals the input size (32 in, 32 out), and the resize below trims the spare
  // block.
  std::vector<uint8_t> output(input.size() + kAesBlockBytes);
  int written = 0;
  int tail = 0;
  if (EVP_CipherUpdate(context.get(), output.data(), &written, input.data(),
                       static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(context.get(), output.data() + written, &tail) != 1) {
    detail::throwLibraryError("AES-128-CBC failed");
  }
  output.resize(static_cast<size_t>(written + tail));
  return output;
}

}  // namespace

std::vector<uint8_t> aes128CbcEncrypt(const Aes128Key& key, const AesIv& iv,
                                      std::span<const uint8_t> plaintext) {
  return run(true, key, iv, plaintext);
}

std::vector<uint8_t> aes128CbcDecrypt(const Aes128Key& key, const AesIv& iv,
                                      std::span<const uint8_t> ciphertext) {
  return run(false, key, iv, ciphertext);
}

}  // namespace zor::crypto
