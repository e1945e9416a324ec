/*
 * Checks how a board row turns into cell texts and colours. comCellText builds the port column,
 * and statusText picks the status text from the status, the progress word and the platform.
 * describeRow builds every cell of one row and, when it is given a DotCounter, adds dots to
 * waiting texts from one call to the next.
 */
#include "board/cell_texts.h"

#include <gtest/gtest.h>

namespace zor {
namespace {

// Sets only the fields that the status and result cells read, with no result by default.
RowState rowWith(RowStatus status, uint16_t progress = 0, int result = kResultNone) {
  RowState row;
  row.status = status;
  row.progress = progress;
  row.result = result;
  return row;
}

TEST(CellTexts, ComCellJoinsPortAndVirtualPort) {
  RowState row;
  row.portName = "COM5";
  EXPECT_EQ(comCellText(row), "COM5");
  // Once a virtual port is set, it follows the real port after a "-" and a "(V)" mark. With the
  // real port cleared, the mark stands alone.
  row.virtualPortName = "COM12";
  EXPECT_EQ(comCellText(row), "COM5-(V)COM12");
  row.portName.clear();
  EXPECT_EQ(comCellText(row), "(V)COM12");
}

struct StatusCase {
  RowStatus status;
  uint16_t progress;
  int platform;
  const char* text;
};

TEST(CellTexts, StatusTextsBySideAndPlatform) {
  // Two cases use these worker texts: the first string is what a failed row shows, and the second
  // is what a writing row shows at progress 0 on platform 2.
  const ModemWorkerTexts texts{"GetMode cmd failed!Please look over log!", "Scanning the flash"};
  const StatusCase cases[] = {
      {kStatusIdle, 0, 2, ""},
      {kStatusPortUnavailable, 0, 2, "The COM is disabled."},
      {kStatusWaitingForPhone, 0, 2, "Checking the phone"},
      {kStatusSwitchingToUsb, 0, 2, "COM switching to USB(20s)"},
      {kStatusErasing, 0, 2, "Erasing the flash"},
      {kStatusErasing, 0xFF00, 2, "CP erasing flash"},
      {kStatusDownloading, 0xFF40, 2, "CP downloading application"},
      {kStatusWriting, 0, 2, "Scanning the flash"},
      {kStatusWriting, 0xFF00, 2, "Wait for CP enter forcedly download"},
      {kStatusWriting, 0xFF00, 0, "CP erasing flash"},
      {kStatusDone, 0, 2, "Downloaded the image."},
      {kStatusFailed, 0, 2, "GetMode cmd failed!Please look over log!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(statusText(rowWith(c.status, c.progress), texts, c.platform), c.text)
        << "status " << c.status << " progress " << c.progress;
  }
}

TEST(CellTexts, ModemSideDownloadShowsItsPercentInBlue) {
  // The arguments are row index 0, empty worker texts, platform 2 and no dot counter; progress
  // 0xFF40 is expected to read as 64 percent.
  auto cells = describeRow(0, rowWith(kStatusDownloading, 0xFF40), {}, 2, nullptr);
  EXPECT_EQ(cells.status, "CP downloading application");
  EXPECT_EQ(cells.percent, 64);
  EXPECT_EQ(cells.progressText, "64%");
  EXPECT_EQ(cells.barColour, kBarBlue);
}

TEST(CellTexts, WaitingTextsCycleThroughDotsAndResetOnSteadyPhases) {
  RowState row = rowWith(kStatusDownloading, 37);
  row.label = "(USBLoad)";
  DotCounter dots;
  std::vector<std::string> seen;
  // Each call with the same counter adds one more dot, up to three, and the fifth call wraps back
  // to none.
  for (int i = 0; i < 5; ++i) seen.push_back(describeRow(0, row, {}, 0, &dots).status);
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Downloading the image(USBLoad)", "Downloading the image(USBLoad).",
                      "Downloading the image(USBLoad)..", "Downloading the image(USBLoad)...",
                      "Downloading the image(USBLoad)"}));
  describeRow(0, row, {}, 0, &dots);
  // A steady phase such as Done shows its text without dots and sets the counter back to -1.
  EXPECT_EQ(describeRow(0, rowWith(kStatusDone), {}, 0, &dots).status, "Downloaded the image.");
  EXPECT_EQ(dots.value, -1);
}

TEST(CellTexts, ResultsAndBarColoursAfterRelease) {
  // Released after SUCCESS: status blank, result kept, bar green.
  auto kept = describeRow(3, rowWith(kStatusIdle, 100, kResultSuccess), {}, 0, nullptr);
  // The number cell counts from one, so index 3 shows "4".
  EXPECT_EQ(kept.number, "4");
  EXPECT_EQ(kept.status, "");
  EXPECT_EQ(kept.result, "SUCCESS");
  EXPECT_EQ(kept.resultColour, kGreen);
  EXPECT_EQ(kept.barColour, kGreen);

  auto failed = describeRow(0, rowWith(kStatusFailed, 12, kResultFailure), {}, 0, nullptr);
  EXPECT_EQ(failed.result, "FAIL");
  EXPECT_EQ(failed.barColour, kRed);
  EXPECT_EQ(failed.status, "Error!!!");

  auto disabled = describeRow(0, rowWith(kStatusPortUnavailable), {}, 0, nullptr);
  EXPECT_TRUE(disabled.greyed);
  EXPECT_EQ(disabled.barColour, kWhite);
}

TEST(CellTexts, TimeIsHoursMinutesSeconds) {
  RowState row;
  // 3 h 4 min 5 s is 11045 seconds, shown as zero-padded two-digit fields.
  row.elapsed = 3 * 3600 + 4 * 60 + 5;
  EXPECT_EQ(describeRow(0, row, {}, 0, nullptr).time, "03:04:05");
}

}  // namespace
}  // namespace zor
