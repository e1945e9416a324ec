/*
 * Keeps the serial device map, a text file with one device per line: device name, port name and
 * device path, then optional path= and usb= fields, separated by spaces or tabs. Readers parse the
 * whole file on each call without a lock, because writers replace it atomically. Writers go
 * through editMap, which takes the lock file beside the map, reads the current text (a missing map
 * counts as empty), transforms it and renames the result into place. Name matches ignore ASCII
 * case.
 */
#include "zor/platform/device_map.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "zor/platform/atomic_file.h"
#include "zor/platform/deadline.h"
#include "zor/platform/system.h"

namespace zor::platform {

namespace {

constexpr std::string_view kPathField = "path=";
constexpr std::string_view kUsbField = "usb=";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Splits `text` into lines; '\r' before '\n' counts as a blank and is dropped
// by the field parser.
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  // Each line excludes its '\n', and a final '\n' yields no empty last line, so "a\nb\n" gives "a"
  // and "b", and empty text gives no lines.
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    fn(text.substr(start, end - start));
    start = end + 1;
  }
}

// The device a line describes, or nothing for comments, blank, short and
// overlong lines.
std::optional<SerialDevice> parseLine(std::string_view line) {
  if (line.size() > kMaxDeviceMapLine) return std::nullopt;
  std::vector<std::string_view> fields;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i == line.size()) break;
    // Only a '#' that opens the first field marks a comment; a '#' later in the line is ordinary
    // text.
    if (fields.empty() && line[i] == '#') return std::nullopt;
    size_t start = i;
    while (i < line.size() && !isBlank(line[i])) ++i;
    fields.push_back(line.substr(start, i - start));
  }
  // A line with fewer than three fields, such as a lone name, is skipped rather than reported.
  if (fields.size() < 3) return std::nullopt;
  SerialDevice device{std::string(fields[0]), std::string(fields[1]), std::string(fields[2])};
  // Fields without a known prefix are ignored, and a repeated prefix keeps its last value, e.g.
  // "\Device\VQ_COM3 COM12 /dev/pts/7 path=a path=b" gives portPath "b".
  for (size_t f = 3; f < fields.size(); ++f) {
    if (fields[f].starts_with(kPathField)) device.portPath = fields[f].substr(kPathField.size());
    if (fields[f].starts_with(kUsbField)) device.usbIds = fields[f].substr(kUsbField.size());
  }
  return device;
}

int lastError() {
  return errno != 0 ? errno : EIO;
}

// Reads the whole map file. ENOENT when it is missing.
int readMapFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  // A missing or unreadable map is returned as an error here; editMap accepts ENOENT as an empty
  // map.
  if (!in) return errno != 0 ? errno : ENOENT;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return EIO;
  return 0;
}

bool validField(const std::string& field) {
  // Blanks, line breaks and NUL are refused because parseLine or forEachLine would split the field
  // or the line when the map is read back.
  if (field.empty() || field.size() > kMaxDeviceMapLine / 4) return false;
  for (char c : field) {
    if (isBlank(c) || c == '\n' || c == '\0') return false;
  }
  return true;
}

bool validDevice(const SerialDevice& device) {
  // A device name starting with '#' would be read back as a comment, and the device would be lost.
  return validField(device.deviceName) && validField(device.portName) &&
         validField(device.devicePath) && device.deviceName.front() != '#' &&
         (device.portPath.empty() || validField(device.portPath)) &&
         (device.usbIds.empty() || validField(device.usbIds));
}

// The map line of a valid device, without its line break.
std::string formatLine(const SerialDevice& device) {
  std::string line = device.deviceName + ' ' + device.portName + ' ' + device.devicePath;
  if (!device.portPath.empty()) line += ' ' + std::string(kPathField) + device.portPath;
  if (!device.usbIds.empty()) line += ' ' + std::string(kUsbField) + device.usbIds;
  return line;
}

// Holds the writers' lock file of one map for its lifetime.
class MapLock {
 public:
  explicit MapLock(const std::string& mapPath) {
    // The lock lives in a separate file because the map itself is replaced by rename, so a lock on
    // the map's inode would stay on the replaced file.
    fd_ = ::open((mapPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = lastError();
      return;
    }
    // Writers hold the lock for one small file write; a holder that takes
    // longer than this is stuck, and waiting on would hang the caller.
    auto deadline = Deadline::afterMs(10000);
    // It retries without blocking every half millisecond, so the wait can end with ETIMEDOUT
    // instead of hanging in flock.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        error_ = lastError();
        return;
      }
      if (deadline.expired()) {
        error_ = ETIMEDOUT;
        return;
      }
      ::usleep(500);
    }
  }
  ~MapLock() {
    if (fd_ >= 0) ::close(fd_);  // also releases the lock
  }
  MapLock(const MapLock&) = delete;
  MapLock& operator=(const MapLock&) = delete;

  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// Runs `edit` over the map's lines under the writers' lock and stores the
// result. `edit` gets the current text and returns the new one.
template <typename Edit>
int editMap(Edit&& edit) {
  std::string path = deviceMapPath();
  std::error_code ec;
  auto folder = std::filesystem::path(path).parent_path();
  // Parent folders are created first so the lock file and the replace's temporary file can be made
  // there.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  if (ec) return ec.value();

  MapLock lock(path);
  if (lock.error() != 0) return lock.error();
  std::string text;
  int error = readMapFile(path, text);
  if (error != 0 && error != ENOENT) return error;
  // The lock is released only after the rename, so a second writer always reads this writer's
  // result.
  return replaceFileAtomically(path, edit(text));
}

}  // namespace

std::string deviceMapPath() {
  if (auto path = environmentValue("ZOR_SERIALCOMM"); path && !path->empty()) return *path;
  return kDefaultDeviceMapPath;
}

std::vector<SerialDevice> parseDeviceMap(std::string_view text) {
  std::vector<SerialDevice> devices;
  forEachLine(text, [&](std::string_view line) {
    if (auto device = parseLine(line)) devices.push_back(std::move(*device));
  });
  return devices;
}

std::vector<SerialDevice> readDeviceMap(bool* opened) {
  std::string text;
  bool ok = readMapFile(deviceMapPath(), text) == 0;
  if (opened != nullptr) *opened = ok;
  if (!ok) return {};
  return parseDeviceMap(text);
}

// The map is re-read on every call, so indices shift if the map changes between calls.
bool enumerateSerialDevice(size_t index, SerialDevice& out) {
  auto devices = readDeviceMap();
  if (index >= devices.size()) return false;
  out = std::move(devices[index]);
  return true;
}

std::optional<std::string> lookupPort(std::string_view portName) {
  for (auto& device : readDeviceMap()) {
    // The first listed line for the port wins, e.g. "com12" finds a line listing COM12.
    if (equalsNoCase(device.portName, portName)) return std::move(device.devicePath);
  }
  return std::nullopt;
}

int addDevice(const SerialDevice& device) {
  if (!validDevice(device)) return EINVAL;
  std::string newLine = formatLine(device);
  return editMap([&](const std::string& old) {
    std::string text;
    bool replaced = false;
    // Comments and unparseable lines are kept verbatim; every kept line gets a '\n', so a map
    // missing its final break gains one.
    forEachLine(old, [&](std::string_view line) {
      auto listed = parseLine(line);
      if (listed && equalsNoCase(listed->deviceName, device.deviceName)) {
        if (replaced) return;  // a second line for the same device would shadow nothing
        text += newLine;
        replaced = true;
      } else {
        text += line;
      }
      text += '\n';
    });
    if (!replaced) text += newLine + '\n';
    return text;
  });
}

std::optional<std::string> formatDeviceMap(const std::vector<SerialDevice>& devices,
                                           std::string_view header) {
  std::string text;
  // Each header line becomes a comment; an empty header adds none.
  forEachLine(header, [&](std::string_view line) {
    text += "# ";
    text += line;
    text += '\n';
  });
  for (const auto& device : devices) {
    // One invalid device rejects the whole list, so replaceDeviceMap returns EINVAL and writes
    // nothing.
    if (!validDevice(device)) return std::nullopt;
    text += formatLine(device) + '\n';
  }
  return text;
}

int replaceDeviceMap(const std::vector<SerialDevice>& devices, std::string_view header) {
  auto text = formatDeviceMap(devices, header);
  if (!text) return EINVAL;
  return editMap([&](const std::string&) { return *text; });
}

int removeDevice(std::string_view name) {
  if (name.empty()) return EINVAL;
  // Removes every line whose port or device name matches; a missing map is written back as an
  // empty file.
  return editMap([&](const std::string& old) {
    std::string text;
    forEachLine(old, [&](std::string_view line) {
      auto listed = parseLine(line);
      if (listed &&
          (equalsNoCase(listed->portName, name) || equalsNoCase(listed->deviceName, name))) {
        return;
      }
      text += line;
      text += '\n';
    });
    return text;
  });
}

}  // namespace zor::platform
