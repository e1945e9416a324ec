/*
 * Turns each block passed to the two spy callbacks into hexadecimal lines and sends them to the
 * handle's spy window, its spy file, or both, as the spy mode says. HML7_00StartSpy records the
 * mode and path under the spy lock, empties the file, starts the window, then installs the display
 * functions as the link's receive and send spies through a copy of the shared config. Both
 * directions go through display, which reads the framing bytes under the FIFO lock and writes
 * under the spy lock.
 */
#include "spy.h"

#include <cstdio>
#include <cstring>

#include "bindings.h"
#include "exports.h"
#include "spy_text.h"
#include "spy_window.h"

namespace zor::msglink {
namespace {

constexpr uint8_t kSpyWindowMode = 1;
constexpr uint8_t kSpyFileMode = 2;
constexpr size_t kSpyPathChars = 254;

// Mode 1 is window only and mode 2 is file only; any other value, 0 included, selects both.
bool wantsWindow(uint8_t mode) {
  return mode != kSpyFileMode;
}
bool wantsFile(uint8_t mode) {
  return mode != kSpyWindowMode;
}

// Returns 1 only when the spy file cannot be opened; no current handle or null bytes return 0 and
// show nothing.
int32_t display(const char* prefix, const uint8_t* bytes, uint32_t count) {
  Context* context = currentContext();
  if (context == nullptr || bytes == nullptr) return 0;
  uint8_t startByte = 0;
  uint8_t typeByte = 0;
  {
    std::lock_guard fifo(context->fifoLock);
    startByte = context->config.v_StartByte;
    typeByte = context->config.v_TypeByte;
  }
  const auto lines = spyLines(prefix, std::span<const uint8_t>(bytes, count), startByte, typeByte);
  // One block's lines stay together although both directions spy at once.
  std::lock_guard spy(context->spyLock);
  if (wantsWindow(context->spyMode)) spyWindowAdd(*context, lines);
  if (!wantsFile(context->spyMode)) return 0;
  // Opened "r+" so lines are appended to the file made at start; a file removed since then is not
  // recreated and makes this return 1.
  std::FILE* file = std::fopen(context->spyPath.c_str(), "r+");
  if (file == nullptr) return 1;
  std::fseek(file, 0, SEEK_END);
  for (const auto& line : lines) {
    std::fputs(line.c_str(), file);
    std::fputc('\n', file);
  }
  std::fclose(file);
  return 0;
}

}  // namespace

void stopSpyWindow(Context& context) {
  spyWindowStop(context);
}

}  // namespace zor::msglink

using namespace zor::msglink;

ZOR_MODULE_EXPORT int32_t HML7_01DiplayRxFrame(const uint8_t* bytes, uint32_t count) {
  return display("MS->PC: ", bytes, count);
}

ZOR_MODULE_EXPORT int32_t HML7_02DiplayTxFrame(const uint8_t* bytes, uint32_t count) {
  return display("PC->MS: ", bytes, count);
}

ZOR_MODULE_EXPORT uint32_t HML7_00StartSpy(uint8_t mode, const char* logPath) {
  Context* context = currentContext();
  if (context == nullptr) return HML_SEND_REFUSED;
  {
    std::lock_guard spy(context->spyLock);
    context->spyMode = mode;
    // The path is cut at 254 characters; a null path leaves it empty.
    if (wantsFile(mode))
      context->spyPath.assign(logPath != nullptr ? logPath : "",
                              logPath != nullptr ? ::strnlen(logPath, kSpyPathChars) : 0);
  }
  if (wantsWindow(mode)) spyWindowStart(*context);
  if (wantsFile(mode)) {
    // "w+" creates or empties the file; an empty path counts as a failure.
    std::FILE* file =
        context->spyPath.empty() ? nullptr : std::fopen(context->spyPath.c_str(), "w+");
    if (file == nullptr) return HML_NO_MEMORY;
    std::fclose(file);
  }
  st_hml_PublicContext* shared = HML3_2GetConfig();
  if (shared == nullptr) return HML_SEND_REFUSED;
  // Only the two spy callbacks change; every other setting is written back as read.
  st_hml_PublicContext config = *shared;
  config.pf_RxSpy = &HML7_01DiplayRxFrame;
  config.pf_TxSpy = &HML7_02DiplayTxFrame;
  return HML3_3SetConfig(config) == 0 ? 0 : HML_SEND_REFUSED;
}

ZOR_MODULE_EXPORT void HML7_06StopSpy(uint32_t /*ignored*/) {
  if (Context* context = currentContext()) spyWindowStop(*context);
}
