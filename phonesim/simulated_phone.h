#pragma once
// A whole simulated phone as a station meets it: in download mode "USB" it
// appears as a USB virtual serial port running its USB loader; in "COM+USB"
// it sits in its boot ROM on a serial port and, once the boot part is in,
// appears as a USB virtual port as well; in "USB+USB" its boot ROM answers on
// a first virtual port that goes away when the boot part is in, and a second
// one appears running the USB loader. The USB loader returns the port byte it
// was booted with, so the station can find the phone's row again.
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "boot_rom_phone.h"
#include "usb_loader_phone.h"

namespace zor::sim {

struct SimulatedPhoneConfig {
  int mode = 0;  // 0 "USB", 1 "COM+USB", 2 "USB+USB"
  // Ports the phone shows. The device names follow from them: serial ports
  // "\Device\Serial<n>", virtual ports "\Device\VQ_COM<n>".
  std::string bootPort;      // "COM+USB": its serial port, e.g. "COM3"
  std::string firstUsbPort;  // "USB+USB": the boot ROM's virtual port
  std::string usbPort;       // the USB loader's virtual port, e.g. "COM31"
  BootRomFaults bootFaults;
  UsbLoaderPhoneConfig modem;  // platform 0 wants modem.loader.nxp5209BootRom
  // An NXP5209 phone's NV data (with modem.loader.nxp5209BootRom): what the
  // boot ROM's NV link reads and the woken test process serves, erased by
  // the download's flash erase. Not set: a phone without.
  std::optional<Nxp5209NvConfig> nv;
  // The phone never comes back on USB after its boot part.
  bool neverReappears = false;
  std::chrono::milliseconds reappearAfter{200};
  // Set: the phone's ports are not listed in the serial device map by the
  // phone but described as USB devices at bench socket `socket` in this
  // folder, for zor-devmap to name (bench_sockets.h).
  std::string deviceFolder;
  int socket = 1;
  // The phone comes back on USB only once letReappear() was called (and
  // reappearAfter has passed): a test decides when its USB port shows up.
  bool holdUntilReleased = false;
  // Once the download ended, the operator takes the phone away after this
  // long (its USB ports disappear; in "COM+USB" the serial port is the
  // station's cable and stays). Not set: the phone stays.
  std::optional<std::chrono::milliseconds> removeAfterDone;
};

class SimulatedPhone {
 public:
  explicit SimulatedPhone(SimulatedPhoneConfig config);
  ~SimulatedPhone();
  SimulatedPhone(const SimulatedPhone&) = delete;
  SimulatedPhone& operator=(const SimulatedPhone&) = delete;

  // Plugs the first port and starts serving; 0 or an errno value (ENOENT:
  // the NV side's definition files cannot be read).
  int start();
  // Ends every thread and unplugs every port.
  void stop();
  // Lets a phone held by holdUntilReleased come back on USB.
  void letReappear();

  // What the phone took so far.
  BootRom bootRecord() const;
  std::optional<UsbLoader> usbRecord() const;
  std::optional<ReadBackRecord> readBackRecord() const;
  // What the phone's calibration sections hold now, by number (empty
  // without an NV side).
  std::map<uint8_t, std::vector<uint8_t>> nvSections() const;
  // The USB loader's port is plugged (the boot part is behind it).
  bool onUsb() const;
  // The modem side has played its progress to the end after an end of image.
  bool downloadEnded() const;

 private:
  void control();
  void plugUsbLoader(uint8_t portByte);
  int deviceNumber(const std::string& port) const;
  // Plugs `port` as the station should find it: the serial boot line, the
  // boot ROM's virtual port ("USB+USB") or the USB loader's virtual port.
  enum class PortKind { kSerialBoot, kUsbBootRom, kUsbLoader };
  int plug(platform::VirtualSerialPort& port, PortKind kind, const std::string& portName) const;

  SimulatedPhoneConfig config_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  bool loaderReceived_ = false;
  bool released_ = false;
  std::unique_ptr<BootRomPhone> bootRom_;
  std::unique_ptr<UsbLoaderPhone> usbLoader_;
  std::optional<BootRom> bootRecordAtHandOver_;
  std::thread controller_;
};

}  // namespace zor::sim
