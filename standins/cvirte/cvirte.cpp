// The run-time engine helpers on Linux. Everything here is small and
// stateless but for two flags; what a desktop would show goes where the
// framework's own boxes go (standard error or the loader's error trace).
#include "cvirte.h"

#include <dlfcn.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>

#define CVI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// These two flags are the only state here. Both change by exchange, so each setter returns the
// previous value.
std::atomic<int> waitCursor{0};
std::atomic<int> breakOnLibraryErrors{1};

// Copies at most capacity - 1 bytes and then terminates, so capacity must be at least 1.
void copyText(char* target, int capacity, const std::string& text) {
  const size_t length = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(target, text.data(), length);
  target[length] = '\0';
}

// The loader of this process, if a host loaded one: the popup flag and the
// error trace live there.
struct LoaderPopupRule {
  bool loaderPresent = false;
  bool popupOn = true;
  std::string errorTracePath;
};

// RTLD_NOLOAD finds the loader only if it is already in the process and never loads it. dladdr
// gives the loader's file path; the error trace is named with this process id and placed beside
// that file. The reference taken by dlopen is dropped at once.
LoaderPopupRule loaderPopupRule() {
  LoaderPopupRule rule;
  void* loader = dlopen("modloader.so", RTLD_LAZY | RTLD_NOLOAD);
  if (loader == nullptr) return rule;
  using SetPopupErrorFn = uint8_t (*)(uint8_t);
  auto setPopupError = reinterpret_cast<SetPopupErrorFn>(dlsym(loader, "SetPopupError"));
  Dl_info info{};
  if (setPopupError != nullptr && dladdr(reinterpret_cast<void*>(setPopupError), &info) != 0 &&
      info.dli_fname != nullptr) {
    rule.loaderPresent = true;
    rule.popupOn = setPopupError(2) == 1;  // 2 asks without changing
    rule.errorTracePath = (std::filesystem::path(info.dli_fname).parent_path() /
                           ("ModLoaderErrorTrace" + std::to_string(getpid()) + ".txt"))
                              .string();
  }
  dlclose(loader);
  return rule;
}

// Flushes at once, so the text reaches the file even if the process ends soon after.
void writeAll(std::FILE* file, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

}  // namespace

// The caller's buffer must hold kCviPathBytes; on failure it is left as an empty string.
CVI_EXPORT int GetDir(char* directory) {
  if (directory == nullptr) return -1;
  if (::getcwd(directory, kCviPathBytes) == nullptr) {
    directory[0] = '\0';
    return -1;
  }
  return 0;
}

CVI_EXPORT int SetDir(const char* directory) {
  if (directory == nullptr || ::chdir(directory) != 0) return kCviNotFound;
  return kCviOk;
}

CVI_EXPORT int MakeDir(const char* directory) {
  if (directory == nullptr || ::mkdir(directory, 0777) != 0) return kCviIoError;
  return kCviOk;
}

CVI_EXPORT int CVI_CopyFile(const char* source, const char* target) {
  if (source == nullptr || target == nullptr) return kCviIoError;
  std::error_code error;
  std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing,
                             error);
  return error ? kCviIoError : kCviOk;
}

// Expands the pattern with glob and unlinks each match that is not a directory; lstat makes a
// symbolic link count as itself. The result is kCviIoError if any unlink failed,
// kCviNothingMatched if nothing matched or only directories did, and kCviOk otherwise.
CVI_EXPORT int CVI_DeleteFile(const char* pattern) {
  if (pattern == nullptr) return kCviNothingMatched;
  glob_t matches{};
  const int found = ::glob(pattern, GLOB_NOSORT, nullptr, &matches);
  if (found != 0) {
    ::globfree(&matches);
    return found == GLOB_NOMATCH ? kCviNothingMatched : kCviIoError;
  }
  int result = kCviOk;
  int deleted = 0;
  for (size_t i = 0; i < matches.gl_pathc; ++i) {
    struct stat info {};
    // Only files: the pattern "*.*" of a folder must not take sub-folders.
    if (::lstat(matches.gl_pathv[i], &info) != 0 || S_ISDIR(info.st_mode)) continue;
    if (::unlink(matches.gl_pathv[i]) == 0) {
      ++deleted;
    } else {
      result = kCviIoError;
    }
  }
  ::globfree(&matches);
  if (result == kCviOk && deleted == 0) return kCviNothingMatched;
  return result;
}

// The message goes to standard error when the loader's popup flag is on, or when no loader is
// found. Whenever a loader is present, it is also appended with a timestamp to the loader's error
// trace. Always returns 0.
CVI_EXPORT int MessagePopup(const char* title, const char* message) {
  const std::string titleText = title != nullptr ? title : "";
  const std::string messageText = message != nullptr ? message : "";
  const LoaderPopupRule rule = loaderPopupRule();
  if (rule.popupOn) {
    writeAll(stderr, "[" + titleText + "]\n" + messageText + "\n");
  }
  if (rule.loaderPresent) {
    std::FILE* trace = std::fopen(rule.errorTracePath.c_str(), "ab");
    if (trace != nullptr) {
      const std::time_t now = std::time(nullptr);
      char when[64] = "";
      std::tm local{};
      if (::localtime_r(&now, &local) != nullptr)
        std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", &local);
      writeAll(trace, std::string(when) + " -> cvirte MessagePopup : " + titleText + "\nMessage " +
                          messageText + "\n\n");
      std::fclose(trace);
    }
  }
  return 0;
}

CVI_EXPORT int SetWaitCursor(int on) {
  return waitCursor.exchange(on != 0 ? 1 : 0);
}

// The negated test also returns at once for NaN, zero and negative values.
CVI_EXPORT void Delay(double seconds) {
  if (!(seconds > 0.0)) return;
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Accepts only formats that begin with "%s<". %d, %x and %s each consume one argument and count as
// an item; %% adds a percent sign and is not counted; any other directive fails. For example,
// Fmt(buf, "%s<id %d: %s", 7, "ok") writes "id 7: ok" and returns 2.
CVI_EXPORT int Fmt(char* target, const char* format, ...) {
  if (target == nullptr) return -1;
  target[0] = '\0';
  if (format == nullptr || std::strncmp(format, "%s<", 3) != 0) return -1;
  std::string text;
  int items = 0;
  va_list arguments;
  va_start(arguments, format);
  for (const char* p = format + 3; *p != '\0'; ++p) {
    if (*p != '%') {
      text += *p;
      continue;
    }
    char piece[32];
    switch (*++p) {
      case 'd':
        std::snprintf(piece, sizeof piece, "%d", va_arg(arguments, int));
        text += piece;
        break;
      case 'x':
        std::snprintf(piece, sizeof piece, "%x", va_arg(arguments, unsigned));
        text += piece;
        break;
      case 's': {
        const char* value = va_arg(arguments, const char*);
        text += value != nullptr ? value : "";
        break;
      }
      case '%':
        text += '%';
        continue;
      default:
        va_end(arguments);
        return -1;
    }
    ++items;
  }
  va_end(arguments);
  // The text is cut to kCviFmtTargetBytes - 1 characters.
  copyText(target, kCviFmtTargetBytes, text);
  return items;
}

// Returns the previous setting: 1 if breaking was on.
CVI_EXPORT int DisableBreakOnLibraryErrors(void) {
  return breakOnLibraryErrors.exchange(0);
}

CVI_EXPORT int EnableBreakOnLibraryErrors(void) {
  return breakOnLibraryErrors.exchange(1);
}

// Every handle counts as terminated.
CVI_EXPORT int ExecutableHasTerminated(int /*handle*/) {
  return 1;
}
