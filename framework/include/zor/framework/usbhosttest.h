#pragma once
// The C interface of usbhosttest.so: the PC's side of the USB connection.
// It walks the USB host controllers, their root hubs and every hub below them
// (from sysfs: $ZOR_SYSFS, default /sys), finds and ejects devices, reports
// the phone's tracer port coming and going, and copies files to and from the
// removable drive labelled "USB_KEY".
#include <stdint.h>

extern "C" {

// Standard USB device descriptor (18 bytes, as the device sends it).
#pragma pack(push, 1)
typedef struct {
  uint8_t bLength;
  uint8_t bDescriptorType;
  uint16_t bcdUSB;
  uint8_t bDeviceClass;
  uint8_t bDeviceSubClass;
  uint8_t bDeviceProtocol;
  uint8_t bMaxPacketSize0;
  uint16_t idVendor;
  uint16_t idProduct;
  uint16_t bcdDevice;
  uint8_t iManufacturer;
  uint8_t iProduct;
  uint8_t iSerialNumber;
  uint8_t bNumConfigurations;
} t_UsbDeviceDescriptor;
#pragma pack(pop)

typedef struct {
  uint32_t v_NumberOfPorts;
  uint8_t v_IsRootHub;
} t_UsbHubInformation;

typedef struct {
  uint32_t v_ConnectionIndex;                // port number, 1-based
  t_UsbDeviceDescriptor s_DeviceDescriptor;  // zero when no device answers
  uint8_t v_CurrentConfigurationValue;
  uint8_t v_DeviceIsHub;
  uint16_t v_DeviceAddress;
  uint32_t v_SpeedMbps;         // 0 when unknown
  uint32_t v_ConnectionStatus;  // index into the connection status texts
} t_UsbPortConnectionInformation;

// Every configuration descriptor of the device as it sent them.
typedef struct {
  uint32_t v_Length;
  const uint8_t* p_Bytes;
} t_UsbConfigurationDescriptor;

typedef struct {
  char a_Manufacturer[256];
  char a_Product[256];
  char a_SerialNumber[256];
} t_UsbStringDescriptors;

// Parts of a row; any of them may be null.
typedef struct {
  t_UsbHubInformation* p_HubInformation;
  char* p_HubName;
  t_UsbPortConnectionInformation* p_ConnectionInformation;
  t_UsbConfigurationDescriptor* p_ConfigurationDescriptor;
  t_UsbStringDescriptors* p_StringDescriptors;
} t_UsbNodeRecord;

enum { kUsbTreeTextBytes = 518 };

typedef struct {
  uint32_t v_Level;  // 0 the computer, 1 a controller, 2 its root hub, +1 per hub below
  t_UsbNodeRecord s_Node;
  uint8_t v_HasNodeRecord;
  char a_Text[kUsbTreeTextBytes];
  uint32_t v_DeviceInstance;  // 0 when unknown; what dvl0_18StopDevice ejects
} t_UsbTreeItem;

// The tree and everything its rows point to stay valid until the next
// enumeration (dvl0_00EnumerateHostControllers, dvl0_17SearchDevice with refresh).
uint32_t dvl0_00EnumerateHostControllers(uint32_t* connectedDevices, t_UsbTreeItem** tree,
                                         uint32_t* rows);
uint32_t dvl0_14GetTotalHubs(uint32_t* hubs);
// Six texts, indexed by the connection status 0 to 5.
uint32_t dvl0_15GetConnectionStatuses(const char* const** texts);
uint32_t dvl0_16SetConfigDescFlag(int32_t flag);
// 0 found (its row index in *row), 1 not found.
uint32_t dvl0_17SearchDevice(bool refresh, uint16_t vendorId, uint16_t productId, uint32_t* row);
// 0 requested, 1 the row has no device to eject or the system refused.
uint32_t dvl0_18StopDevice(uint32_t row);
uint32_t dvl0_19EnumDevices(void);

// The callback gets 1 while the serial device map lists the tracer port
// "\Device\psdftracez", else 0: once at start and after every change of the map.
typedef void (*UsbNotifyCallback)(uint8_t present);
uint32_t dvl3_00StartUSBNotify(uint32_t ignored, UsbNotifyCallback callback);
uint32_t dvl3_01StopUSBNotify(uint32_t ignored);
// 0, 1 when the copy failed, or a system error code.
uint32_t dvl3_02TrasnfetToMS(uint32_t ignored, const char* pcPath, const char* drivePath);
uint32_t dvl3_03TrasnfetToPC(uint32_t ignored, const char* drivePath, const char* pcPath);
uint32_t dvl3_04SuspendUSB(uint32_t ignored);
uint32_t dvl3_05ResumeUSB(uint32_t ignored);

}  // extern "C"
