/*
 * Finds the "USB_KEY" drive and copies files to and from it. findUsbKey reads the mount table and
 * keeps mounts whose source is an absolute path to a removable block device. It checks that the
 * mount point can be read and searched, then compares the device's label. transferFile places the
 * drive path either as given or under that mount point, reads the whole source into memory, writes
 * it whole to the destination and flushes the volume it used.
 */
#include "usb_key_drive.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <vector>

#include "sysfs_attributes.h"
#include "zor/platform/file_system.h"
#include "zor/platform/system.h"

namespace zor::usbhost {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kCopyFailed = 1;

std::string environmentOr(const char* name, const char* fallback) {
  auto value = platform::environmentValue(name);
  return value && !value->empty() ? *value : fallback;
}

// Undoes the mount table's octal escapes ("\040" for a blank).
std::string unescapeMountField(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three octal digits, the first at most 3 so the value fits a byte: "/media/my\040key" becomes
    // "/media/my key".
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
        field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                               (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// Undoes the "\x20" escapes of label link names.
std::string unescapeLabel(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
      // For example "USB\x20KEY" becomes "USB KEY".
      out += static_cast<char>(std::stoi(name.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += name[i];
    }
  }
  return out;
}

struct Mount {
  std::string source;
  std::string mountPoint;
};

std::vector<Mount> readMountTable() {
  std::vector<Mount> mounts;
  std::ifstream in(environmentOr("ZOR_MOUNTS", "/proc/self/mounts"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Mount mount;
    // Only the first two blank-separated fields are used; a line with fewer is skipped.
    if (fields >> mount.source >> mount.mountPoint) {
      mounts.push_back({unescapeMountField(mount.source), unescapeMountField(mount.mountPoint)});
    }
  }
  return mounts;
}

bool isRemovable(const fs::path& device) {
  std::error_code error;
  // /dev/sdb1 is looked up as class/block/sdb1 under the sysfs root, and canonical resolves that
  // link into the device tree, whose path shows whether it sits on the USB bus.
  fs::path block = fs::canonical(sysfsRoot() / "class/block" / device.filename(), error);
  if (error) return false;
  if (block.string().find("/usb") != std::string::npos) return true;
  // A missing or unreadable flag counts as 0.
  if (readNumber(block, "removable", 10).value_or(0) == 1) return true;
  // A partition's flag is its disk's.
  return fs::exists(block / "partition", error) &&
         readNumber(block.parent_path(), "removable", 10).value_or(0) == 1;
}

// The label of the block device `device` (canonical path), or "".
std::string labelOf(const fs::path& device) {
  std::error_code error;
  const fs::path labels = environmentOr("ZOR_DISK_LABELS", "/dev/disk/by-label");
  for (fs::directory_iterator it(labels, error), end; !error && it != end; it.increment(error)) {
    std::error_code resolveError;
    // Each label link is resolved and compared with the canonical device path; the first match
    // gives the label.
    if (fs::canonical(it->path(), resolveError) == device && !resolveError) {
      return unescapeLabel(it->path().filename().string());
    }
  }
  return {};
}

bool readWhole(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool writeWhole(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the check makes a failed final flush count as a failure.
  out.close();
  return !out.fail();
}

}  // namespace

DriveSearch findUsbKey() {
  DriveSearch search;
  for (const Mount& mount : readMountTable()) {
    // Sources that are not absolute paths are skipped.
    if (mount.source.empty() || mount.source.front() != '/') continue;
    std::error_code error;
    const fs::path device = fs::canonical(mount.source, error);
    if (error || !isRemovable(device)) continue;
    // An unreadable mount point records errno, or EIO when errno is 0, and is skipped; a later
    // readable removable drive sets lastError back to 0.
    if (::access(mount.mountPoint.c_str(), R_OK | X_OK) != 0) {
      search.lastError = errno != 0 ? errno : EIO;
      continue;
    }
    search.lastError = 0;
    // With several matches the last one in the table wins.
    if (labelOf(device) == kUsbKeyLabel) search.mountPoint = mount.mountPoint;
  }
  return search;
}

uint32_t transferFile(CopyDirection direction, const char* pcPath, const char* drivePath) {
  if (pcPath == nullptr || drivePath == nullptr) return kCopyFailed;
  std::string onDrive(drivePath);
  for (char& c : onDrive) {
    if (c == '\\') c = '/';
  }
  fs::path target;
  fs::path volume;
  // An absolute path is used as given, and its parent directory is the volume flushed after the
  // copy.
  if (!onDrive.empty() && onDrive.front() == '/') {
    target = onDrive;
    volume = target.parent_path();
  } else {
    DriveSearch drive = findUsbKey();
    // No drive found returns lastError, which is 0 unless the last removable drive examined could
    // not be read.
    if (!drive.mountPoint) return static_cast<uint32_t>(drive.lastError);
    while (!onDrive.empty() && onDrive.front() == '/') onDrive.erase(0, 1);
    volume = *drive.mountPoint;
    target = volume / onDrive;
  }

  const fs::path from = direction == CopyDirection::kToDrive ? fs::path(pcPath) : target;
  const fs::path to = direction == CopyDirection::kToDrive ? target : fs::path(pcPath);
  std::string bytes;
  // A read or write failure gives 1; otherwise the flush result becomes the return code.
  if (!readWhole(from, bytes) || !writeWhole(to, bytes)) return kCopyFailed;
  return static_cast<uint32_t>(platform::flushFileSystem(volume.string()));
}

}  // namespace zor::usbhost
