// dv03_02-04, dv03_09: help documents and ini files opened with the desktop's
// "open" action. Nothing is opened for a file that is not there: the
// operator gets the "Could not find" box instead.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "cvirte.h"
#include "zor/framework/module_frame.h"
#include "zor/platform/process.h"

namespace {

constexpr int kHelpEvent = 5;
constexpr int kAnyEvent = 0xFFFF;
constexpr const char* kViewerProgram = "AcroRd32.exe";
// The shell's answer for a file that is not there.
constexpr int kShellFileNotFound = 2;

bool fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// The desktop's "open" of a document; 0, or kShellFileNotFound.
int openWithDesktop(const std::string& path) {
  if (!fileExists(path)) return kShellFileNotFound;
  const zor::platform::ProcessRun run = zor::platform::runProcess(
      "/usr/bin/xdg-open", {path}, zor::platform::Deadline::afterMs(10000));
  return run.started && run.ended && run.exitCode == 0 ? 0 : 1;
}

int showDocument(const std::string& path) {
  DisableBreakOnLibraryErrors();
  SetWaitCursor(1);
  const int answer = openWithDesktop(path);
  SetWaitCursor(0);
  if (answer == kShellFileNotFound) {
    const std::string message = "Could not find " + path;
    MessagePopup("ERROR ", message.c_str());
  }
  EnableBreakOnLibraryErrors();
  return answer;
}

using HelpRoutine = int32_t (*)(int32_t, const char*, const char*, int32_t);

struct HelpTopic {
  bool shown;  // false: the topic has no document (the no-op routine)
  const char* document;
};

// One topic per test area; the last eight have no document of their own.
constexpr std::array<HelpTopic, 45> kHelpTopics{{
    {true, "ZorTest_Overview"},    {true, "ZorTest_Main"},       {true, "ZorTest_Core"},
    {true, "ZorTest_Parameters"},  {true, "ZorTest_Adc"},        {true, "ZorTest_Baseband"},
    {true, "ZorTest_Radio"},       {true, "ZorTest_Audio"},      {true, "ZorTest_Camera"},
    {true, "ZorTest_FileStore"},   {true, "ZorTest_Pmic"},       {true, "ZorTest_Sim"},
    {true, "ZorTest_Rx"},          {true, "ZorTest_Sections"},   {true, "ZorTest_Keypad"},
    {true, "ZorTest_Tx"},          {true, "ZorTest_Memory"},     {true, "ZorTest_Scenario"},
    {true, "ZorTest_PowerSave"},   {true, "ZorTest_Pmu"},        {true, "ZorTest_UsbHost"},
    {true, "ZorTest_Link"},        {true, "ZorTest_Spy"},        {true, "ZorTest_Loader"},
    {true, "ZorTest_Definitions"}, {true, "ZorTest_IniFiles"},   {true, "ZorTest_TimeOuts"},
    {true, "ZorTest_Calibration"}, {true, "ZorTest_Melody"},     {true, "ZorTest_Uart"},
    {true, "ZorTest_I2c"},         {true, "ZorTest_Clock"},      {true, "ZorTest_Charger"},
    {true, "ZorTest_Volumes"},     {true, "ZorTest_Traces"},     {true, "ZorTest_Backup"},
    {true, "ZorTest_Restore"},     {false, "ZorTest_Reserved1"}, {false, "ZorTest_Reserved2"},
    {false, "ZorTest_Reserved3"},  {false, "ZorTest_Reserved4"}, {false, "ZorTest_Reserved5"},
    {false, "ZorTest_Reserved6"},  {false, "ZorTest_Reserved7"}, {false, "ZorTest_Reserved8"},
}};

}  // namespace

ZOR_MODULE_EXPORT int32_t dv03_02HelpDisplay(int32_t event, const char* /*viewer*/,
                                             const char* documentBase, int32_t viewerHandle) {
  if (event != kHelpEvent && event != kAnyEvent) return 0;
  if (documentBase == nullptr || !ExecutableHasTerminated(viewerHandle)) return 0;
  char document[kCviFmtTargetBytes];
  std::snprintf(document, sizeof document, "%s.pdf", documentBase);
  return showDocument(document);
}

ZOR_MODULE_EXPORT int32_t dv03_03HelpDisplayNullProc(int32_t /*event*/, const char* /*viewer*/,
                                                     const char* /*documentBase*/,
                                                     int32_t /*viewerHandle*/) {
  return 0;
}

ZOR_MODULE_EXPORT int32_t dv03_04CallHelpDisplay(int32_t topic) {
  if (topic < 0 || topic >= static_cast<int32_t>(kHelpTopics.size())) return 1;
  const HelpTopic& entry = kHelpTopics[static_cast<size_t>(topic)];
  const HelpRoutine routine = entry.shown ? &dv03_02HelpDisplay : &dv03_03HelpDisplayNullProc;
  return routine(kAnyEvent, kViewerProgram, entry.document, 0);
}

ZOR_MODULE_EXPORT int32_t dv03_09EditIniFile(int32_t /*panel*/, int32_t /*ignored*/,
                                             const char* fileName) {
  if (fileName == nullptr) return 1;
  return showDocument(fileName);
}
