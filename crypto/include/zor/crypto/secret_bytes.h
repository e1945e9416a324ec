#pragma once
// Bytes of key material. Their memory is wiped (in a way the compiler may
// not leave out) whenever it is handed back: when the buffer goes away,
// and when it grows and moves, so no copy of a secret stays behind in
// freed memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zor::crypto {

// Overwrites `size` bytes at `data` with zeros; never optimised away.
void wipeMemory(void* data, size_t size);

template <typename T, typename Base = std::allocator<T>>
struct WipingAllocator : Base {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other =
        WipingAllocator<U, typename std::allocator_traits<Base>::template rebind_alloc<U>>;
  };

  WipingAllocator() = default;
  template <typename U, typename B>
  WipingAllocator(const WipingAllocator<U, B>& other) : Base(other) {}

  T* allocate(size_t n) { return Base::allocate(n); }
  void deallocate(T* data, size_t n) {
    wipeMemory(data, n * sizeof(T));
    Base::deallocate(data, n);
  }
};

template <typename T, typename B, typename U, typename C>
bool operator==(const WipingAllocator<T, B>&, const WipingAllocator<U, C>&) {
  return true;
}

using SecretBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

}  // namespace zor::crypto
