// dv04_06 / dv04_07: a test configuration ini handed on for integration,
// stamped with who changed it, when, and with which driver version.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "cvirte.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/testmain.h"
#include "zor/platform/profile.h"
#include "zor/platform/system.h"

// iniPath calls this with a zero panel and iniFolder 1. On a 0 return, the buffer it was given
// holds the ini file's path, and any other return makes iniPath give "".
ZOR_MODULE_EXPORT int32_t dv04_12GetFileNameINIFile(int32_t panel, int32_t ignored, char* name,
                                                    uint8_t iniFolder);

namespace {

constexpr const char* kIdSection = "INI_FILE_ID";
// userName keeps at most this many characters of the login name, so "administrator" is written as
// "administra".
constexpr size_t kUserIdCharacters = 10;
// The Windows build's "C:\\New_ini_file_for_integration\\": a folder of the
// program directory here.
constexpr const char* kTransferFolder = "New_ini_file_for_integration";
constexpr const char* kTransferHelpFile = "ini_deliver_hlp.txt";
// transferWord packs these codes: 240 gives (0x040600 | 0xF0) << 8 = 0x0406F000, and 244 gives
// 0x0406F400.
constexpr uint32_t kTransferFolderError = 240;
constexpr uint32_t kTransferEmptyError = 244;

// Supplies the PRD_ID words. When this method cannot be bound, the call is skipped and both words
// stay 0.
zor::framework::BoundMethod<Dv11GetDriverVersionFn> driverVersion{
    zor::framework::kTestmainModuleName, "dv11_11GetDriverVersion"};

std::string userName() {
  // USER is tried before LOGNAME, and an unset or empty variable falls through to the next one.
  // "unknown" is written only when neither has a value.
  for (const char* variable : {"USER", "LOGNAME"}) {
    if (auto value = zor::platform::environmentValue(variable); value && !value->empty())
      return value->substr(0, kUserIdCharacters);
  }
  return "unknown";
}

// "" when the base name does not make a path.
std::string iniPath(const char* baseName) {
  if (baseName == nullptr) return "";
  // The buffer is zero-filled and at most sizeof path - 1 bytes are copied, so a base name too
  // long for it is cut short but still terminated.
  char path[kCviPathBytes] = {};
  std::strncpy(path, baseName, sizeof path - 1);
  return dv04_12GetFileNameINIFile(0, 0, path, 1) == 0 ? std::string(path) : std::string();
}

bool stampIdentification(const std::string& file) {
  uint32_t words[2] = {0, 0};
  uint32_t third = 0;
  if (Dv11GetDriverVersionFn version = driverVersion()) version(words, &third);
  char productId[kCviFmtTargetBytes];
  // A zero first word selects the one-word form, which prints only words[1]; otherwise both words
  // are printed one after the other.
  if (words[0] != 0) {
    Fmt(productId, "%s<%x%x", words[0], words[1]);
  } else {
    Fmt(productId, "%s<%x", words[1]);
  }
  // The writes short-circuit: the first write that fails stops the rest and makes the whole stamp
  // fail.
  return zor::platform::profileWriteString(file, kIdSection, "PRD_ID", productId) &&
         zor::platform::profileWriteString(file, kIdSection, "USER_ID", userName()) &&
         zor::platform::profileWriteString(file, kIdSection, "MODIFICATION_DATE",
                                           zor::platform::localTimeText());
}

uint32_t transferWord(uint32_t error) {
  return (0x040600u | error) << 8;
}

}  // namespace

ZOR_MODULE_EXPORT int32_t dv04_07ChgProductIdentifInINIFile(const char* baseName,
                                                            int32_t /*panel*/) {
  const std::string path = iniPath(baseName);
  // An unresolvable name and a failed write both give 1. The resolved file is stamped in place,
  // not copied.
  return !path.empty() && stampIdentification(path) ? 0 : 1;
}

ZOR_MODULE_EXPORT uint32_t dv04_06CopyINIFileForTransfer(int32_t /*panel*/, int32_t /*ignored*/,
                                                         const char* baseName) {
  const std::string folder = zor::platform::dataDirectory() + "/" + kTransferFolder;
  // Looked at, not entered: the ini path below comes from the caller's
  // working directory.
  struct stat info {};
  // A missing folder is created. An existing one is emptied first, so it ends up holding only the
  // new copy and its help file.
  if (::stat(folder.c_str(), &info) != 0) {
    if (MakeDir(folder.c_str()) != 0) return transferWord(kTransferFolderError);
  } else {
    const int emptied = CVI_DeleteFile((folder + "/*.*").c_str());
    // kCviNothingMatched means the folder was already empty, and it counts as success.
    if (emptied != kCviOk && emptied != kCviNothingMatched)
      return transferWord(kTransferEmptyError);
  }
  // The name is resolved only after the folder is prepared, so a bad base name still leaves the
  // folder created or emptied.
  const std::string source = iniPath(baseName);
  if (source.empty()) return transferWord(kTransferFolderError);
  // For a path without '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path
  // becomes the file name.
  const std::string target = folder + "/" + source.substr(source.find_last_of('/') + 1);
  // The copy is stamped, not the source. A failed copy or stamp returns the same 240 word as a
  // folder that could not be made.
  if (CVI_CopyFile(source.c_str(), target.c_str()) != kCviOk || !stampIdentification(target))
    return transferWord(kTransferFolderError);
  // Writing the help file is best effort: if it cannot be opened, the transfer still returns 0.
  std::FILE* help = std::fopen((folder + "/" + kTransferHelpFile).c_str(), "w");
  if (help != nullptr) {
    std::fputs(
        "This folder holds a test configuration ini file handed on for integration.\n"
        "Its section INI_FILE_ID names the driver version (PRD_ID), the user who\n"
        "handed it on (USER_ID) and when (MODIFICATION_DATE). Copy it into the\n"
        "station's Datas/IniFile folder to use it.\n",
        help);
    std::fclose(help);
  }
  return 0;
}
