#pragma once
// The settings of the download tool, all in "ZORCfg.ini" in the program
// directory. Each group is loaded with its in-memory values as defaults, so a
// missing file or key leaves the built-in default in force; nothing here
// reports an error (a failed write is ignored, as the station expects).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zor {

// Download modes (`DownloadMode`).
inline constexpr int kModeUsb = 0;     // "USB"
inline constexpr int kModeComUsb = 1;  // "COM+USB"
inline constexpr int kModeUsbUsb = 2;  // "USB+USB"
// Download types (`DownloadType`).
inline constexpr int kTypeAp = 0;       // "AP"
inline constexpr int kTypeModem = 1;    // "Modem"
inline constexpr int kTypeApModem = 2;  // "AP+Modem"

inline constexpr int kCustomPortCount = 8;

// Longest text a stored string setting holds. "CustomCOM[%d]" and the stored
// form of `Password` load back cut to it; `Image` loads whole, and the image
// check refuses a longer path (cut, it would name another file).
inline constexpr size_t kMaxSettingText = 260;

// Sections "ImageDownload" and "CUSTOMOPTION".
struct DownloadOptions {
  int downloadMode = kModeUsb;
  int autoRun = 1;
  int autoPolling = 1;
  int downloadType = kTypeApModem;
  int scanFlash = 0;
  int retainNV = 1;
  int verifyVer = 1;
  int writeVer = 1;
  int flashGps = 1;
  int setFTM = 0;
  int com1 = 0;
  int com2 = 0;
  int comUsbNum = 8;  // 0-8, range-checked by whoever builds rows from it
  std::string image;  // up to 260 characters; a longer one is refused
  int runMode = 0;
  // Where each ended job appends its record; "" means results.jsonl in the
  // program directory.
  std::string resultsFile;
  std::array<std::string, kCustomPortCount> customCom{"COM3", "COM4", "COM5", "COM6",
                                                      "COM7", "COM8", "COM9", "COM10"};
};

// Section "CONFIG_FTM_STATE": per flag the operator's choice (0 "To do",
// 1 "Done") and the word the modem side sends (0 when done, 0xFFFF0000 else).
inline constexpr int kFtmFlagCount = 6;
inline constexpr std::array<const char*, kFtmFlagCount> kFtmFlagKeys{
    "CALI_FLAG", "FT_FLAG", "BMMI_FLAG", "AMMI_FLAG", "ANT_FLAG", "IMEI_FLAG"};
inline constexpr std::array<const char*, kFtmFlagCount> kFtmFlagLabels{
    "Calibration", "Final Test", "Board MMI", "Assembly MMI", "Antenna Test", "Write IMEI"};
struct FtmFlags {
  std::array<int, kFtmFlagCount> choice{1, 1, 1, 1, 1, 1};
  std::array<uint32_t, kFtmFlagCount> flagWord{0, 0, 0, 0, 0, 0};
  // flagWord[i] := 0 when choice[i] == 1, else 0xFFFF0000.
  void updateFlagWords();
};

// Section "ZOR".
struct OperatorSettings {
  int user = 2;
  int level = 2;
  std::string password = "tamburelo";
  int platform = -1;
};

// The results file the options name: `resultsFile`, or results.jsonl in the
// program directory when that is empty.
std::string resultsFilePath(const DownloadOptions& options);

class SettingsStore {
 public:
  explicit SettingsStore(std::string iniPath) : path_(std::move(iniPath)) {}
  // "ZORCfg.ini" in the program directory.
  static SettingsStore inProgramDirectory();

  const std::string& path() const { return path_; }

  void loadOptions(DownloadOptions& options) const;
  // Settings of `options` the program does not know (DownloadMode,
  // DownloadType and RunMode outside their ranges) and a settings file that
  // exists but cannot be read, each as one line that names the setting, the
  // file, the value and what is used instead; `options` then holds the
  // values used. Empty when all is known.
  std::vector<std::string> settleUnknownOptions(DownloadOptions& options) const;
  void saveOptions(const DownloadOptions& options) const;
  // Loads the choices and recomputes the flag words from them.
  void loadFtmFlags(FtmFlags& flags) const;
  // Writes the choices only (flag words are not stored).
  void saveFtmFlags(const FtmFlags& flags) const;
  void loadOperator(OperatorSettings& op) const;
  void saveOperator(const OperatorSettings& op) const;

 private:
  std::string path_;
};

// The stored form of a password: every character c becomes two bytes c^0xAA.
std::string scramblePassword(std::string_view password);
// Byte i of the stored text, XORed with 0xAA, goes to character i / 2.
std::string unscramblePassword(std::string_view stored);
// False for a password that would not load back as it is: longer than
// kMaxSettingText / 2 characters, or with a character that scrambles to a
// byte a settings line cannot hold (0xAA, 0xA0, 0xA7). saveOperator() keeps
// the stored password then; a dialog that changes the password should refuse
// such a text.
bool passwordCanBeStored(std::string_view password);

}  // namespace zor
