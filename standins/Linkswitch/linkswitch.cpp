// Linkswitch.so: the USB registry driver stand-in. Each session reads and
// writes the USB personality file (usb_personality.h); a simulated phone
// follows that file and shows its test or tracer port accordingly.
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "usb_personality.h"
#include "zor/framework/linkswitch.h"
#include "zor/platform/serial_port.h"

// Exports each entry point unmangled and visible, so a host can look it up by name in the shared
// object.
#define LINKSWITCH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace fs = std::filesystem;
using zor::linkswitch::UsbPersonality;

// Every exported call returns kOk or kFailed. The reason for a failure is kept per session for
// RegDrvGetErrorMsg. kVersion is reported both as the driver version and as the library version.
constexpr uint32_t kOk = 0;
constexpr uint32_t kFailed = 1;
constexpr uint32_t kVersion = 0x00010000;

// open is false from RegDrvInitialize until a RegDrvOpen succeeds, and again after RegDrvClose.
// lastError holds the text of the latest failure.
struct Session {
  bool open = false;
  std::string lastError;
};

// Sessions of this process, and the read-modify-write of the file.
std::mutex lock;
std::map<uint32_t, Session> sessions;
uint32_t nextSession = 1;

// Runs `change` on the session, failing with a kept text when it is unknown
// or not open.
template <typename Fn>
uint32_t withOpenSession(uint32_t id, Fn&& change) {
  // The mutex is held while change runs, so one session's read-modify-write of the file cannot
  // interleave with another session's in this process. An unknown id fails without text, because
  // there is no session to keep it.
  std::lock_guard guard(lock);
  auto it = sessions.find(id);
  if (it == sessions.end()) return kFailed;
  if (!it->second.open) {
    it->second.lastError = "The registry driver is not open";
    return kFailed;
  }
  return change(it->second);
}

// On failure the path and the errno text become the session's error text.
uint32_t store(Session& session, const UsbPersonality& personality) {
  if (int error = zor::linkswitch::writePersonality(personality); error != 0) {
    session.lastError = "Cannot write " + zor::linkswitch::personalityPath() + ": " +
                        zor::platform::errorText(error);
    return kFailed;
  }
  return kOk;
}

}  // namespace

// Each call adds a new session that is not yet open and returns its id, counting up from 1; there
// is no failure value.
LINKSWITCH_EXPORT uint32_t RegDrvInitialize(void) {
  std::lock_guard guard(lock);
  uint32_t id = nextSession++;
  sessions[id] = Session{};
  return id;
}

// Opening checks that the personality file's folder can take the file.
LINKSWITCH_EXPORT uint32_t RegDrvOpen(uint32_t session, uint32_t, uint32_t) {
  std::lock_guard guard(lock);
  auto it = sessions.find(session);
  if (it == sessions.end()) return kFailed;
  // A bare file name has an empty parent, so the current folder is checked instead.
  const fs::path folder = fs::path(zor::linkswitch::personalityPath()).parent_path();
  if (::access(folder.empty() ? "." : folder.c_str(), W_OK | X_OK) != 0) {
    it->second.lastError = "Cannot reach the USB personality folder " + folder.string() + ": " +
                           zor::platform::errorText(errno);
    return kFailed;
  }
  it->second.open = true;
  return kOk;
}

// Closing keeps the session and its last error; only RegDrvUnInitialize forgets them.
LINKSWITCH_EXPORT void RegDrvClose(uint32_t session) {
  std::lock_guard guard(lock);
  if (auto it = sessions.find(session); it != sessions.end()) it->second.open = false;
}

LINKSWITCH_EXPORT void RegDrvUnInitialize(uint32_t session) {
  std::lock_guard guard(lock);
  sessions.erase(session);
}

// The text stays valid until the session's next failure or its end.
LINKSWITCH_EXPORT const char* RegDrvGetErrorMsg(uint32_t session) {
  std::lock_guard guard(lock);
  auto it = sessions.find(session);
  // The text for an unknown session is a string literal, so it stays valid for the whole program.
  return it == sessions.end() ? "Unknown registry driver session" : it->second.lastError.c_str();
}

LINKSWITCH_EXPORT uint32_t RegDrvGetUsbConfig(uint32_t session, uint32_t* configuration) {
  // A null output pointer fails without setting any error text.
  return withOpenSession(session, [&](Session&) {
    if (configuration == nullptr) return kFailed;
    *configuration = zor::linkswitch::readPersonality().configuration;
    return kOk;
  });
}

LINKSWITCH_EXPORT uint32_t RegDrvSetUsbConfig(uint32_t session, uint32_t configuration) {
  return withOpenSession(session, [&](Session& s) {
    // Only configurations 1 to 3 are accepted. Others fail before the file is touched.
    if (configuration < 1 || configuration > 3) {
      s.lastError = "Unknown USB configuration " + std::to_string(configuration);
      return kFailed;
    }
    // Reading the file first keeps the vendor data and scenario that another session or process
    // stored.
    UsbPersonality personality = zor::linkswitch::readPersonality();
    personality.configuration = configuration;
    return store(s, personality);
  });
}

LINKSWITCH_EXPORT uint32_t RegDrvGetVendorData(uint32_t session, uint8_t index, uint8_t* flags) {
  return withOpenSession(session, [&](Session& s) {
    // There are two vendor entries, 0 and 1. A null flags pointer gets the same unknown-entry
    // text.
    if (index > 1 || flags == nullptr) {
      s.lastError = "Unknown vendor data entry " + std::to_string(index);
      return kFailed;
    }
    *flags = zor::linkswitch::readPersonality().vendorData[index];
    return kOk;
  });
}

LINKSWITCH_EXPORT uint32_t RegDrvSetVendorData(uint32_t session, uint8_t index, uint8_t flags) {
  return withOpenSession(session, [&](Session& s) {
    if (index > 1) {
      s.lastError = "Unknown vendor data entry " + std::to_string(index);
      return kFailed;
    }
    UsbPersonality personality = zor::linkswitch::readPersonality();
    personality.vendorData[index] = flags;
    return store(s, personality);
  });
}

// Any scenario byte is accepted and stored as it is.
LINKSWITCH_EXPORT uint32_t RegDrvSetVendorScenario(uint32_t session, uint8_t scenario) {
  return withOpenSession(session, [&](Session& s) {
    UsbPersonality personality = zor::linkswitch::readPersonality();
    personality.scenario = scenario;
    return store(s, personality);
  });
}

LINKSWITCH_EXPORT uint32_t RegDrvGetVendorScenario(uint32_t session, uint8_t* scenario) {
  return withOpenSession(session, [&](Session&) {
    if (scenario == nullptr) return kFailed;
    *scenario = zor::linkswitch::readPersonality().scenario;
    return kOk;
  });
}

// Unlike RegDrvGetDllVersion, this needs an open session. A null pointer still succeeds.
LINKSWITCH_EXPORT uint32_t RegDrvGetDriverVersion(uint32_t session, uint32_t* version) {
  return withOpenSession(session, [&](Session&) {
    if (version != nullptr) *version = kVersion;
    return kOk;
  });
}

LINKSWITCH_EXPORT uint32_t RegDrvGetDllVersion(uint32_t* version) {
  if (version != nullptr) *version = kVersion;
  return kOk;
}
