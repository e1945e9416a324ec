#include "zor/platform/file_watch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "temp_device_map.h"
#include "temp_dir.h"
#include "zor/platform/device_map.h"

namespace zor::platform {
namespace {

using Event = FileWatch::Event;

TEST(FileWatch, ReportsAFileReplacedByRenameAndIgnoresItsNeighbours) {
  test::TempDeviceMap map;
  FileWatch watch;
  ASSERT_EQ(watch.start(map.path()), 0);
  EXPECT_EQ(watch.wait(Deadline::afterMs(20)), Event::kTimedOut);

  test::writeFile(map.dir().file("other"), "x");
  EXPECT_EQ(watch.wait(Deadline::afterMs(50)), Event::kTimedOut);

  // Created, then replaced twice: the watch follows the name, not the inode.
  ASSERT_EQ(addDevice({"\\Device\\psdfvyr0", "COM7", "/dev/null"}), 0);
  EXPECT_EQ(watch.wait(Deadline::afterMs(5000)), Event::kChanged);
  ASSERT_EQ(addDevice({"\\Device\\psdftrce0", "COM8", "/dev/null"}), 0);
  EXPECT_EQ(watch.wait(Deadline::afterMs(5000)), Event::kChanged);
  ASSERT_EQ(removeDevice("COM7"), 0);
  EXPECT_EQ(watch.wait(Deadline::afterMs(5000)), Event::kChanged);
  std::filesystem::remove(map.path());
  EXPECT_EQ(watch.wait(Deadline::afterMs(5000)), Event::kChanged);
}

TEST(FileWatch, AWakeEndsAWaitAndIsKeptWhenItComesFirst) {
  test::TempDir dir;
  FileWatch watch;
  ASSERT_EQ(watch.start(dir.file("map")), 0);
  watch.wake();
  EXPECT_EQ(watch.wait(Deadline::never()), Event::kWoken);

  std::thread waker([&] { watch.wake(); });
  EXPECT_EQ(watch.wait(Deadline::afterMs(10000)), Event::kWoken);
  waker.join();
}

TEST(FileWatch, AFolderThatAppearsLaterIsWatchedOnceItIsThere) {
  test::TempDir dir;
  const auto folder = dir.path() / "run";
  FileWatch watch;
  ASSERT_EQ(watch.start((folder / "map").string()), 0);
  // Without a folder to watch, a wait reports a change at least once a second.
  EXPECT_EQ(watch.wait(Deadline::afterMs(5000)), Event::kChanged);

  std::filesystem::create_directory(folder);
  EXPECT_EQ(watch.wait(Deadline::afterMs(5000)), Event::kChanged);  // watched from now on
  test::writeFile((folder / "map").string(), "a");
  EXPECT_EQ(watch.wait(Deadline::afterMs(5000)), Event::kChanged);
  EXPECT_EQ(watch.wait(Deadline::afterMs(30)), Event::kTimedOut);  // now really watched
}

// A phone simulator waits in rounds of a few milliseconds: the once-a-second
// change of an unwatched folder must reach such short waits too.
TEST(FileWatch, ShortWaitsOnAnUnwatchedFolderStillSeeAChangeEverySecond) {
  test::TempDir dir;
  FileWatch watch;
  ASSERT_EQ(watch.start((dir.path() / "missing" / "map").string()), 0);
  int changes = 0;
  const auto deadline = Deadline::afterMs(10000);
  while (changes < 2 && !deadline.expired()) {
    if (watch.wait(Deadline::afterMs(5)) == Event::kChanged) ++changes;
  }
  EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace zor::platform
