/*
 * Builds a flat list of rows, each tagged with a tree level, that describes the USB topology read
 * from a sysfs tree. enumerate clears everything and adds the computer row. It then groups root
 * hubs under their parent controller folder, and walkHub recurses port by port; readPort fills
 * each port's record and addDescriptors adds descriptors when they were asked for. Every record a
 * row points to is allocated through keep and held in storage_, so those pointers stay valid until
 * the next clear. Each device folder gets an instance number, its 1-based position in instances_,
 * which devicePath maps back to the folder; find searches the rows by vendor and product id.
 */
#include "usb_tree.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>

#include "sysfs_attributes.h"

namespace zor::usbhost {

namespace fs = std::filesystem;

// Indexed by connection status; readPort only ever sets 0 (kStatusNoDevice, "NoDeviceConnected")
// or 1 (kStatusConnected, "DeviceConnected").
const char* const kConnectionStatusTexts[kConnectionStatusCount] = {
    "NoDeviceConnected",    "DeviceConnected",         "DeviceFailedEnumeration",
    "DeviceGeneralFailure", "DeviceCausedOvercurrent", "DeviceNotEnoughPower",
};

namespace {

// Root hubs of controllers beyond this many get no rows at all.
constexpr uint32_t kMaxControllers = 10;
constexpr uint32_t kStatusNoDevice = 0;
constexpr uint32_t kStatusConnected = 1;
constexpr uint8_t kHubClass = 0x09;
// Length of a USB device descriptor; in the "descriptors" attribute, the bytes past this many are
// kept as configuration data.
constexpr size_t kDeviceDescriptorBytes = 18;

// Copies `text` into a fixed field, cut to fit, always terminated.
template <size_t N>
void copyText(char (&field)[N], const std::string& text) {
  // One byte is kept for the terminator: with N = 4 and text "abcdef", the field becomes "abc"
  // plus '\0'.
  size_t length = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

bool isDirectory(const fs::path& path) {
  // The error_code overload makes a missing or unreadable path give false instead of throwing.
  std::error_code error;
  return fs::is_directory(path, error);
}

// "usb3" -> 3; anything else -> nothing.
std::optional<uint32_t> rootHubNumber(const std::string& name) {
  // At least one character must follow "usb", so "usb" alone is rejected.
  if (name.size() < 4 || name.compare(0, 3, "usb") != 0) return std::nullopt;
  uint32_t number = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    // The number grows only while it is at most 100000, so it cannot overflow; "usb12" gives 1,
    // then 12.
    if (name[i] < '0' || name[i] > '9' || number > 100000) return std::nullopt;
    number = number * 10 + static_cast<uint32_t>(name[i] - '0');
  }
  return number;
}

// The sysfs name of the device on `port` of hub `hubName`.
std::string childName(const std::string& hubName, uint32_t port) {
  // Root hub "usb3", port 2 gives "3-2"; hub "3-2", port 4 gives "3-2.4".
  if (auto bus = rootHubNumber(hubName)) return std::to_string(*bus) + "-" + std::to_string(port);
  return hubName + "." + std::to_string(port);
}

// The "version" attribute (" 2.00") as a BCD release number (0x0200).
uint16_t bcdVersion(const std::optional<std::string>& text) {
  if (!text) return 0;
  unsigned major = 0, minor = 0;
  // " 2.00" gives major 2 and minor 0x00, so 0x0200; " 1.10" gives 0x0110, since "%2x" reads at
  // most two hex digits. If only the major parses, the minor stays 0; an unreadable major or one
  // above 0xFF gives 0.
  if (std::sscanf(text->c_str(), " %u.%2x", &major, &minor) < 1 || major > 0xFF) return 0;
  return static_cast<uint16_t>((major << 8) | (minor & 0xFF));
}

}  // namespace

void UsbTree::clear() {
  // Freeing storage_ makes every pointer handed out by the last enumeration invalid.
  rows_.clear();
  storage_.clear();
  instances_.clear();
  connected_ = 0;
  hubs_ = 0;
}

t_UsbTreeItem& UsbTree::addRow(uint32_t level, const std::string& text, uint32_t instance) {
  // Value-initialised, so node pointers and v_HasNodeRecord stay null or 0 unless the caller sets
  // them; the returned reference is only good until rows_ grows again.
  t_UsbTreeItem row{};
  row.v_Level = level;
  copyText(row.a_Text, text);
  row.v_DeviceInstance = instance;
  rows_.push_back(row);
  return rows_.back();
}

// Each call appends, so a folder seen twice gets two numbers; numbering starts at 1 so 0 can mean
// "no device".
uint32_t UsbTree::instanceOf(const fs::path& device) {
  instances_.push_back(device);
  return static_cast<uint32_t>(instances_.size());
}

fs::path UsbTree::devicePath(uint32_t instance) const {
  // Instance 0 and any instance past the end give an empty path.
  if (instance == 0 || instance > instances_.size()) return {};
  return instances_[instance - 1];
}

void UsbTree::enumerate(const fs::path& root, bool descriptors) {
  clear();
  // Kept for walkHub, which checks it on every connected port.
  descriptors_ = descriptors;
  // Row 0, at level 0, with no instance and no node record.
  addRow(0, "My Computer", 0);

  // Root hubs by bus number, grouped under their controllers in the order
  // the controllers' first buses come.
  std::map<uint32_t, fs::path> rootHubs;
  std::error_code error;
  // An error while listing the folder ends the scan quietly; the map keeps the root hubs ordered
  // by bus number.
  for (fs::directory_iterator it(root / "bus/usb/devices", error), end; !error && it != end;
       it.increment(error)) {
    auto bus = rootHubNumber(it->path().filename().string());
    if (!bus) continue;
    std::error_code resolveError;
    // Resolving the link makes parent_path the real controller folder, so root hubs of one
    // controller share one key.
    fs::path hub = fs::canonical(it->path(), resolveError);
    if (!resolveError) rootHubs.emplace(*bus, hub);
  }
  // Controllers keep the order of their lowest bus number; each controller lists its root hubs in
  // bus order.
  std::vector<std::pair<fs::path, std::vector<std::pair<uint32_t, fs::path>>>> controllers;
  for (const auto& [bus, hub] : rootHubs) {
    const fs::path controller = hub.parent_path();
    auto it = std::find_if(controllers.begin(), controllers.end(),
                           [&](const auto& entry) { return entry.first == controller; });
    if (it == controllers.end()) {
      if (controllers.size() == kMaxControllers) continue;
      controllers.push_back({controller, {}});
      it = controllers.end() - 1;
    }
    it->second.emplace_back(bus, hub);
  }

  for (const auto& [controller, hubs] : controllers) {
    // The controller row shows the first root hub's product text, or else the name of the
    // controller folder.
    auto description = readAttribute(hubs.front().second, "product");
    addRow(1, description && !description->empty() ? *description : controller.filename().string(),
           instanceOf(controller));
    for (const auto& [bus, hub] : hubs)
      walkHub(hub, "usb" + std::to_string(bus), 2, "RootHub", nullptr);
  }
}

void UsbTree::walkHub(const fs::path& hub, const std::string& name, uint32_t level,
                      const std::string& text, t_UsbPortConnectionInformation* connection) {
  // Without a readable decimal maxchild the hub gets no row, and neither do any of its ports.
  auto ports = readNumber(hub, "maxchild", 10);
  if (!ports || !isDirectory(hub)) return;  // a hub that cannot be read is passed over

  // The record and the name are kept in storage_ so the raw pointers stored in the row outlive
  // this call.
  auto* information = keep<t_UsbHubInformation>();
  information->v_NumberOfPorts = *ports;
  information->v_IsRootHub = connection == nullptr ? 1 : 0;
  auto* hubName = keep<std::string>();
  *hubName = name;
  t_UsbTreeItem& row = addRow(level, text, instanceOf(hub));
  row.s_Node.p_HubInformation = information;
  row.s_Node.p_HubName = hubName->data();
  row.s_Node.p_ConnectionInformation = connection;
  row.v_HasNodeRecord = 1;

  // Ports are numbered from 1 to maxchild inclusive.
  for (uint32_t port = 1; port <= *ports; ++port) {
    const fs::path device = hub / childName(name, port);
    const bool present = isDirectory(device);
    // readPort always returns a record; its status comes only from whether the device folder
    // exists.
    t_UsbPortConnectionInformation* info = readPort(device, port, present);
    const std::string prefix =
        "[Port" + std::to_string(port) + "] " + kConnectionStatusTexts[info->v_ConnectionStatus];
    if (info->v_ConnectionStatus == kStatusConnected) ++connected_;
    // A hub gets no separate port row: its own row, one level deeper, carries this port's
    // connection record and shows its sysfs name.
    if (info->v_DeviceIsHub) {
      ++hubs_;
      walkHub(device, childName(name, port), level + 1, prefix + " :  " + childName(name, port),
              info);
      continue;
    }
    std::string line = prefix;
    uint32_t instance = 0;
    // Empty ports keep instance 0 and plain status text; present devices get an instance and, if
    // they have one, their product text.
    if (info->v_ConnectionStatus != kStatusNoDevice) {
      if (auto description = readAttribute(device, "product"); description && !description->empty())
        line += " :  " + *description;
      instance = instanceOf(device);
    }
    t_UsbTreeItem& portRow = addRow(level + 1, line, instance);
    portRow.s_Node.p_ConnectionInformation = info;
    portRow.v_HasNodeRecord = 1;
    // Descriptors and strings are added only for connected devices, and only when the enumeration
    // asked for them.
    if (descriptors_ && info->v_ConnectionStatus == kStatusConnected) {
      addDescriptors(device, portRow.s_Node);
    }
  }
}

t_UsbPortConnectionInformation* UsbTree::readPort(const fs::path& device, uint32_t port,
                                                  bool present) {
  // keep value-initialises the record, so an absent port has only its index and status set and
  // every other field is 0.
  auto* info = keep<t_UsbPortConnectionInformation>();
  info->v_ConnectionIndex = port;
  info->v_ConnectionStatus = present ? kStatusConnected : kStatusNoDevice;
  if (!present) return info;
  t_UsbDeviceDescriptor& d = info->s_DeviceDescriptor;
  d.bLength = kDeviceDescriptorBytes;
  d.bDescriptorType = 1;
  d.bcdUSB = bcdVersion(readAttribute(device, "version"));
  // Class, subclass, protocol, ids and bcdDevice are read as hex; packet size, configuration
  // counts, devnum and speed are read as decimal; a missing attribute gives 0.
  d.bDeviceClass = static_cast<uint8_t>(readNumber(device, "bDeviceClass", 16).value_or(0));
  d.bDeviceSubClass = static_cast<uint8_t>(readNumber(device, "bDeviceSubClass", 16).value_or(0));
  d.bDeviceProtocol = static_cast<uint8_t>(readNumber(device, "bDeviceProtocol", 16).value_or(0));
  d.bMaxPacketSize0 = static_cast<uint8_t>(readNumber(device, "bMaxPacketSize0", 10).value_or(0));
  d.idVendor = static_cast<uint16_t>(readNumber(device, "idVendor", 16).value_or(0));
  d.idProduct = static_cast<uint16_t>(readNumber(device, "idProduct", 16).value_or(0));
  d.bcdDevice = static_cast<uint16_t>(readNumber(device, "bcdDevice", 16).value_or(0));
  d.bNumConfigurations =
      static_cast<uint8_t>(readNumber(device, "bNumConfigurations", 10).value_or(0));
  info->v_CurrentConfigurationValue =
      static_cast<uint8_t>(readNumber(device, "bConfigurationValue", 10).value_or(0));
  info->v_DeviceAddress = static_cast<uint16_t>(readNumber(device, "devnum", 10).value_or(0));
  info->v_SpeedMbps = readNumber(device, "speed", 10).value_or(0);
  // A present device is a hub only by its class code; its interfaces are not looked at.
  info->v_DeviceIsHub = d.bDeviceClass == kHubClass ? 1 : 0;
  return info;
}

void UsbTree::addDescriptors(const fs::path& device, t_UsbNodeRecord& node) {
  // "descriptors" holds the device descriptor followed by the configurations.
  if (auto bytes = readBinaryAttribute(device, "descriptors");
      bytes && bytes->size() > kDeviceDescriptorBytes) {
    auto* kept = keep<std::string>();
    *kept = bytes->substr(kDeviceDescriptorBytes);
    auto* configuration = keep<t_UsbConfigurationDescriptor>();
    configuration->v_Length = static_cast<uint32_t>(kept->size());
    configuration->p_Bytes = reinterpret_cast<const uint8_t*>(kept->data());
    node.p_ConfigurationDescriptor = configuration;
  }
  auto manufacturer = readAttribute(device, "manufacturer");
  auto product = readAttribute(device, "product");
  auto serial = readAttribute(device, "serial");
  // There is no strings record only when all three attributes are missing; otherwise any missing
  // one is written as an empty string.
  if (!manufacturer && !product && !serial) return;
  auto* strings = keep<t_UsbStringDescriptors>();
  copyText(strings->a_Manufacturer, manufacturer.value_or(""));
  copyText(strings->a_Product, product.value_or(""));
  copyText(strings->a_SerialNumber, serial.value_or(""));
  node.p_StringDescriptors = strings;
}

// Linear search for the first match. Rows without a connection record (the computer, controllers
// and root hubs) are skipped, while empty ports have ids 0:0 and so match a search for 0:0.
int64_t UsbTree::find(uint16_t vendorId, uint16_t productId) const {
  for (size_t i = 0; i < rows_.size(); ++i) {
    const t_UsbTreeItem& row = rows_[i];
    const t_UsbPortConnectionInformation* info = row.s_Node.p_ConnectionInformation;
    if (row.v_HasNodeRecord && info != nullptr && info->s_DeviceDescriptor.idVendor == vendorId &&
        info->s_DeviceDescriptor.idProduct == productId) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

}  // namespace zor::usbhost
