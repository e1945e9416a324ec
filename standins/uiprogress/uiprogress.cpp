// Stand-in for the station's progress display that the module loader drives
// during a start. Without a window toolkit it writes the progress to
// standard error when ZOR_UIPROGRESS_VERBOSE is "1", and stays quiet
// otherwise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define ZOR_UIPROGRESS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

bool verbose() {
  const char* value = std::getenv("ZOR_UIPROGRESS_VERBOSE");
  return value != nullptr && std::strcmp(value, "1") == 0;
}

}  // namespace

ZOR_UIPROGRESS_EXPORT int uig7_00StartProgress(int32_t /*reserved*/, const char* caption) {
  if (verbose()) std::fprintf(stderr, "progress: %s\n", caption != nullptr ? caption : "");
  return 0;
}

ZOR_UIPROGRESS_EXPORT int uig7_01SetProgress(int32_t percent) {
  if (verbose()) std::fprintf(stderr, "progress: %d %%\n", static_cast<int>(percent));
  return 0;
}

ZOR_UIPROGRESS_EXPORT int uig7_02EndProgress(void) {
  if (verbose()) std::fputs("progress: done\n", stderr);
  return 0;
}
