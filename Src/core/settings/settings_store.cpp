/*
 * Reads and writes the tool's settings in one INI file through the platform profile calls, each
 * group under its own section. Every load passes the value already in memory as the default, so a
 * missing file or key keeps it. settleUnknownOptions runs after loadOptions to pull out-of-range
 * values back and describe what it changed. The password is stored scrambled, and
 * passwordCanBeStored keeps saveOperator from writing a text that would not load back unchanged.
 */
#include "settings/settings_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "zor/platform/profile.h"
#include "zor/platform/system.h"

namespace zor {
namespace {

namespace pf = zor::platform;

constexpr const char* kSectionDownload = "ImageDownload";
constexpr const char* kSectionCustom = "CUSTOMOPTION";
constexpr const char* kSectionFtm = "CONFIG_FTM_STATE";
constexpr const char* kSectionOperator = "ZOR";

constexpr uint8_t kScrambleMask = 0xAA;
constexpr uint32_t kFtmToDoWord = 0xFFFF0000u;

// The integer settings of "ImageDownload", in the order they are stored.
struct IntOption {
  const char* key;
  int DownloadOptions::*field;
};
// loadOptions and saveOptions both walk this table through the member pointers, so a key added
// here is loaded and saved alike.
constexpr IntOption kIntOptions[] = {
    {"DownloadMode", &DownloadOptions::downloadMode},
    {"AutoRun", &DownloadOptions::autoRun},
    {"AutoPolling", &DownloadOptions::autoPolling},
    {"DownloadType", &DownloadOptions::downloadType},
    {"ScanFlash", &DownloadOptions::scanFlash},
    {"RetainNV", &DownloadOptions::retainNV},
    {"VerifyVer", &DownloadOptions::verifyVer},
    {"WriteVer", &DownloadOptions::writeVer},
    {"FlashGps", &DownloadOptions::flashGps},
    {"SetFTM", &DownloadOptions::setFTM},
    {"COM1", &DownloadOptions::com1},
    {"COM2", &DownloadOptions::com2},
    {"COMUSBNum", &DownloadOptions::comUsbNum},
};

// Builds the key of custom port `index`, e.g. 3 gives "CustomCOM[3]"; 32 bytes hold any int index.
std::string customComKey(int index) {
  char key[32];
  std::snprintf(key, sizeof key, "CustomCOM[%d]", index);
  return key;
}

// The dialogs and workers hold these texts in fields of kMaxSettingText
// characters; a longer stored text is cut there.
std::string readText(const std::string& file, const char* section, std::string_view key,
                     const std::string& current) {
  // The current value is the default, so a missing key keeps it.
  std::string value = pf::profileReadString(file, section, key, current);
  if (value.size() > kMaxSettingText) value.resize(kMaxSettingText);
  return value;
}

}  // namespace

void FtmFlags::updateFlagWords() {
  // Only choice 1 clears the word; 0 and any other stored value, e.g. 2, give 0xFFFF0000.
  for (int i = 0; i < kFtmFlagCount; ++i) flagWord[i] = choice[i] == 1 ? 0u : kFtmToDoWord;
}

std::string resultsFilePath(const DownloadOptions& options) {
  return options.resultsFile.empty() ? pf::dataDirectory() + "/results.jsonl" : options.resultsFile;
}

SettingsStore SettingsStore::inProgramDirectory() {
  return SettingsStore(pf::dataDirectory() + "/ZORCfg.ini");
}

void SettingsStore::loadOptions(DownloadOptions& options) const {
  for (const auto& opt : kIntOptions) {
    options.*opt.field = pf::profileReadInt(path_, kSectionDownload, opt.key, options.*opt.field);
  }
  // Whole, however long: cut, the path would name another file. The image
  // check refuses a path longer than the settings hold.
  options.image = pf::profileReadString(path_, kSectionDownload, "Image", options.image);
  options.runMode = pf::profileReadInt(path_, kSectionDownload, "RunMode", options.runMode);
  options.resultsFile =
      pf::profileReadString(path_, kSectionDownload, "ResultsFile", options.resultsFile);
  // The custom port texts go through readText, so each is cut to kMaxSettingText characters.
  for (int i = 0; i < kCustomPortCount; ++i) {
    options.customCom[i] = readText(path_, kSectionCustom, customComKey(i), options.customCom[i]);
  }
}

std::vector<std::string> SettingsStore::settleUnknownOptions(DownloadOptions& options) const {
  std::vector<std::string> notes;
  const std::string file = std::filesystem::path(path_).filename().string();
  std::error_code error;
  // The error_code forms keep a failed filesystem query from throwing; a path whose existence
  // cannot be checked counts as absent and gets no note.
  if (std::filesystem::exists(path_, error)) {
    std::string reason;
    if (std::filesystem::is_directory(path_, error)) {
      reason = "it is a folder";
    } else {
      // errno is cleared first so that a value left by an earlier call is not reported as the
      // reason; when the open fails without setting it, a plain text is used.
      errno = 0;
      std::ifstream in(path_);
      if (!in) reason = errno != 0 ? std::generic_category().message(errno) : "it cannot be opened";
    }
    if (!reason.empty()) {
      notes.push_back(file + " at " + path_ + " cannot be read (" + reason +
                      "): the built-in settings are used");
    }
  }
  auto settle = [&](const char* key, int& value, int fallback, const char* what,
                    const char* usedText) {
    // Values 0 to 2 are kept. E.g. DownloadMode=5 gives "DownloadMode=5 in ZORCfg.ini is not a
    // download mode (0-2): 0 (USB) is used" and sets it to 0.
    if (value >= 0 && value <= 2) return;
    notes.push_back(std::string(key) + "=" + std::to_string(value) + " in " + file + " is not " +
                    what + ": " + std::to_string(fallback) + " (" + usedText + ") is used");
    value = fallback;
  };
  settle("DownloadMode", options.downloadMode, kModeUsb, "a download mode (0-2)", "USB");
  settle("DownloadType", options.downloadType, kTypeApModem, "a download type (0-2)", "AP+Modem");
  // RunMode allows only 0 and 1, so it cannot share the 0-2 check of settle.
  if (options.runMode != 0 && options.runMode != 1) {
    notes.push_back("RunMode=" + std::to_string(options.runMode) + " in " + file +
                    " is not a run mode (0-1): 0 (download) is used");
    options.runMode = 0;
  }
  return notes;
}

void SettingsStore::saveOptions(const DownloadOptions& options) const {
  for (const auto& opt : kIntOptions) {
    pf::profileWriteInt(path_, kSectionDownload, opt.key, options.*opt.field);
  }
  // Image is written whole, to match loadOptions, which reads it without cutting.
  pf::profileWriteString(path_, kSectionDownload, "Image", options.image);
  pf::profileWriteInt(path_, kSectionDownload, "RunMode", options.runMode);
  pf::profileWriteString(path_, kSectionDownload, "ResultsFile", options.resultsFile);
  for (int i = 0; i < kCustomPortCount; ++i) {
    pf::profileWriteString(path_, kSectionCustom, customComKey(i), options.customCom[i]);
  }
}

void SettingsStore::loadFtmFlags(FtmFlags& flags) const {
  for (int i = 0; i < kFtmFlagCount; ++i) {
    flags.choice[i] = pf::profileReadInt(path_, kSectionFtm, kFtmFlagKeys[i], flags.choice[i]);
  }
  // Without this step the flag words would still hold the words of the choices before the load.
  flags.updateFlagWords();
}

void SettingsStore::saveFtmFlags(const FtmFlags& flags) const {
  for (int i = 0; i < kFtmFlagCount; ++i) {
    pf::profileWriteInt(path_, kSectionFtm, kFtmFlagKeys[i], flags.choice[i]);
  }
}

void SettingsStore::loadOperator(OperatorSettings& op) const {
  op.user = pf::profileReadInt(path_, kSectionOperator, "User", op.user);
  op.level = pf::profileReadInt(path_, kSectionOperator, "Level", op.level);
  // The default is the scrambled current password, so with no stored key unscramblePassword gives
  // back op.password unchanged; a stored text is cut to kMaxSettingText bytes before it is
  // unscrambled.
  std::string stored = readText(path_, kSectionOperator, "Password", scramblePassword(op.password));
  op.password = unscramblePassword(stored);
  op.platform = pf::profileReadInt(path_, kSectionOperator, "Platform", op.platform);
}

void SettingsStore::saveOperator(const OperatorSettings& op) const {
  pf::profileWriteInt(path_, kSectionOperator, "User", op.user);
  pf::profileWriteInt(path_, kSectionOperator, "Level", op.level);
  // A password that would not load back as it is must not replace the stored
  // one: the operator would be locked out at the next start.
  if (passwordCanBeStored(op.password)) {
    pf::profileWriteString(path_, kSectionOperator, "Password", scramblePassword(op.password));
  }
  pf::profileWriteInt(path_, kSectionOperator, "Platform", op.platform);
}

std::string scramblePassword(std::string_view password) {
  std::string stored;
  // Each character takes two bytes, e.g. a 3-character password stores 6.
  stored.reserve(password.size() * 2);
  for (char c : password) {
    char s = static_cast<char>(static_cast<uint8_t>(c) ^ kScrambleMask);
    stored += s;
    stored += s;
  }
  return stored;
}

std::string unscramblePassword(std::string_view stored) {
  // Odd lengths round up: 5 stored bytes give 3 characters, the last from byte 4 alone. Both bytes
  // of a pair write the same character, the second overwriting the first.
  std::string password((stored.size() + 1) / 2, '\0');
  for (size_t i = 0; i < stored.size(); ++i) {
    password[i / 2] = static_cast<char>(static_cast<uint8_t>(stored[i]) ^ kScrambleMask);
  }
  return password;
}

bool passwordCanBeStored(std::string_view password) {
  // Twice the length must fit in kMaxSettingText, since loading cuts the stored text there: 130
  // characters pass, 131 do not.
  if (password.size() * 2 > kMaxSettingText) return false;
  for (char c : password) {
    // The check is on the scrambled byte, since that is what the settings line holds.
    uint8_t s = static_cast<uint8_t>(c) ^ kScrambleMask;
    // A settings line cannot hold these bytes.
    if (s == '\0' || s == '\r' || s == '\n') return false;
  }
  return true;
}

}  // namespace zor
