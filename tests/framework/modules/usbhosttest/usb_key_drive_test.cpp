/*
 * Checks the module's copies between a PC folder and a removable drive labelled USB_KEY.
 * FakeDrives fakes everything the module reads: the mount table, the label links, and block
 * devices in a fake sysfs with removable flags. Each test builds its drives first and then loads
 * the module. It asserts on the return code and on which files end up where.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "fake_sysfs.h"

namespace zor::test {
namespace {

namespace fs = std::filesystem;

// Block devices, their mounts and their labels, all in a temporary folder:
// the mount table in $ZOR_MOUNTS, the label links in $ZOR_DISK_LABELS, the
// removable flags in the fake sysfs.
class FakeDrives {
 public:
  // dir_ is constructed before these members, so the two file names are ready before the variables
  // are set.
  FakeDrives()
      : mountsEnv_("ZOR_MOUNTS", dir_.file("mounts")),
        labelsEnv_("ZOR_DISK_LABELS", dir_.file("by-label")) {
    fs::create_directories(dir_.path() / "dev");
    fs::create_directories(dir_.path() / "by-label");
    // The table starts with a line that is not a block device, so it is never empty.
    writeFile(dir_.file("mounts"), "proc /proc proc rw 0 0\n");
  }

  // Partition `name` of a disk, mounted (when `mounted`) on a folder of its
  // own; returns the mount point.
  fs::path drive(const std::string& name, const std::string& label, bool removable,
                 bool mounted = true) {
    const fs::path node = dir_.path() / "dev" / name;
    writeFile(node.string(), "");
    const fs::path disk = sysfs_.root() / "devices/virtual/block/disk" / name;
    // The partition lives inside its disk's folder, so the removable flag sits one level up, on
    // the disk, while class/block links to the partition.
    fs::create_directories(disk / name);
    writeAttribute(disk, "removable", removable ? "1" : "0");
    writeAttribute(disk / name, "partition", "1");
    fs::create_directories(sysfs_.root() / "class/block");
    fs::create_directory_symlink(disk / name, sysfs_.root() / "class/block" / name);
    if (!label.empty()) fs::create_symlink(node, dir_.path() / "by-label" / label);
    const fs::path mountPoint = dir_.path() / "media" / name;
    if (mounted) fs::create_directories(mountPoint);
    // The mount line is added even when the folder was not created; this is how a drive with an
    // unreadable mount point is made.
    writeFile(dir_.file("mounts"), readFile(dir_.file("mounts")) + node.string() + " " +
                                       mountPoint.string() + " vfat rw,nosuid 0 0\n");
    return mountPoint;
  }

  std::string pcFile(const std::string& name) const { return dir_.file(name); }

 private:
  // Declared first, so $ZOR_SYSFS and its tree exist before any drive is added, and they are torn
  // down last.
  FakeSysfs sysfs_;
  TempDir dir_;
  ScopedEnv mountsEnv_;
  ScopedEnv labelsEnv_;
};

TEST(UsbKeyTransfer, CopiesToAndFromTheDriveLabelledUsbKey) {
  FakeDrives drives;
  drives.drive("sdb1", "OTHER", true);
  const fs::path key = drives.drive("sdc1", "USB_KEY", true);
  fs::create_directory(key / "logs");
  UsbHostTest module;

  // The explicit length keeps the leading zero byte in the data, which shows that the copy is
  // binary-safe.
  writeFile(drives.pcFile("trace.bin"), std::string("\0\x01\x02trace", 8));
  // A backslash in the drive path acts as a separator, so the file lands in logs/trace.bin on the
  // key.
  EXPECT_EQ(module.toDrive(0, drives.pcFile("trace.bin").c_str(), "logs\\trace.bin"), 0u);
  EXPECT_EQ(readFile((key / "logs/trace.bin").string()), std::string("\0\x01\x02trace", 8));

  writeFile((key / "param.ini").string(), "[a]\n");
  EXPECT_EQ(module.toPc(0, "param.ini", drives.pcFile("param.ini").c_str()), 0u);
  EXPECT_EQ(readFile(drives.pcFile("param.ini")), "[a]\n");

  // Missing source, or a folder on the drive that is not there: the copy fails.
  EXPECT_EQ(module.toPc(0, "absent.ini", drives.pcFile("x").c_str()), 1u);
  EXPECT_EQ(module.toDrive(0, drives.pcFile("trace.bin").c_str(), "no/such/dir/f"), 1u);
  EXPECT_EQ(module.toDrive(0, nullptr, "f"), 1u);
}

TEST(UsbKeyTransfer, AFixedDiskLabelledUsbKeyDoesNotCount) {
  FakeDrives drives;
  const fs::path fixed = drives.drive("sda1", "USB_KEY", false);
  UsbHostTest module;
  writeFile(drives.pcFile("a"), "a");
  EXPECT_EQ(module.toDrive(0, drives.pcFile("a").c_str(), "a"), 0u);
  // The call still returns 0 although nothing was copied, because a fixed disk is not a candidate.
  EXPECT_FALSE(fs::exists(fixed / "a"));
}

TEST(UsbKeyTransfer, LabelLinksAreUnescaped) {
  FakeDrives drives;
  // The link name holds an escaped space, so after unescaping the label reads "USB KEY" and does
  // not match.
  const fs::path spaced = drives.drive("sdd1", "USB\\x20KEY", true);
  UsbHostTest module;
  writeFile(drives.pcFile("a"), "a");
  EXPECT_EQ(module.toDrive(0, drives.pcFile("a").c_str(), "a"), 0u);  // no "USB_KEY": nothing
  EXPECT_FALSE(fs::exists(spaced / "a"));
}

TEST(UsbKeyTransfer, ADrivePathThatStandsAloneIsUsedWhateverTheLabels) {
  FakeDrives drives;
  const fs::path other = drives.drive("sdb1", "OTHER", true);
  UsbHostTest module;
  writeFile(drives.pcFile("a"), "abc");
  const std::string onDrive = (other / "a").string();
  // An absolute destination is written to directly, without looking for a USB_KEY label.
  EXPECT_EQ(module.toDrive(0, drives.pcFile("a").c_str(), onDrive.c_str()), 0u);
  EXPECT_EQ(readFile(onDrive), "abc");
}

TEST(UsbKeyTransfer, WithoutAKeyNothingIsCopiedAndAnUnreadableLastDriveGivesItsError) {
  FakeDrives drives;
  UsbHostTest module;
  writeFile(drives.pcFile("a"), "abc");
  EXPECT_EQ(module.toDrive(0, drives.pcFile("a").c_str(), "a"), 0u);

  drives.drive("sdb1", "OTHER", true, /*mounted=*/false);  // its mount point cannot be read
  // With one drive whose mount point is missing, that drive's errno is returned, cast to the
  // unsigned result.
  EXPECT_EQ(module.toDrive(0, drives.pcFile("a").c_str(), "a"), static_cast<uint32_t>(ENOENT));
  const fs::path readable = drives.drive("sdc1", "OTHER2", true);
  // Once a readable drive comes after it, the result is 0 again, yet nothing is copied because no
  // label matches.
  EXPECT_EQ(module.toDrive(0, drives.pcFile("a").c_str(), "a"), 0u);
  EXPECT_FALSE(fs::exists(readable / "a"));
}

}  // namespace
}  // namespace zor::test
