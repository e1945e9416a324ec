#pragma once
// CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final
// XOR; "123456789" gives 0x31C3), the CRC of the boot download frames and of
// the merged image.
//
// Two routines give identical results: a carry-less-multiply folding routine
// for CPUs that have PCLMULQDQ (chosen at run time) and a slicing-by-16 table
// routine for every other CPU. Each Crc16Xmodem owns its running register, so
// workers and the image check never share one; one object must not be used
// by two threads at once, different objects may.
#include <cstddef>
#include <cstdint>
#include <span>

namespace zor {

// The mode numbers of the CRC routine.
enum class CrcMode : int {
  kFinish = 1,            // process, return the CRC, reset the register to 0
  kAccumulate = 2,        // process, keep the register for the next call, return 0
  kFinishAccumulated = 3  // same as kFinish; ends a run of kAccumulate calls
};

// Which routine computes the CRC. kAuto takes the fastest the CPU supports.
enum class CrcPath { kAuto, kTable, kCarrylessMultiply };

class Crc16Xmodem {
 public:
  // kCarrylessMultiply on a CPU without it falls back to kTable.
  explicit Crc16Xmodem(CrcPath path = CrcPath::kAuto);

  uint16_t update(std::span<const uint8_t> bytes, CrcMode mode);
  uint16_t update(const void* data, size_t length, CrcMode mode);

  // The register as it stands (0 after a finishing call).
  uint16_t runningValue() const { return register_; }
  CrcPath path() const { return path_; }

  // One-piece CRC of `bytes`.
  static uint16_t of(std::span<const uint8_t> bytes);

 private:
  using Routine = uint16_t (*)(uint16_t crc, const uint8_t* data, size_t length);
  CrcPath path_;
  Routine routine_;
  uint16_t register_ = 0;
};

namespace detail {

// Continue the CRC `crc` over `length` bytes. Both give the same result for
// every input; the second may only be called when carrylessMultiplyAvailable().
uint16_t crc16TableRoutine(uint16_t crc, const uint8_t* data, size_t length);
uint16_t crc16CarrylessRoutine(uint16_t crc, const uint8_t* data, size_t length);
bool carrylessMultiplyAvailable();

}  // namespace detail
}  // namespace zor
