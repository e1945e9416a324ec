/*
 * Runs one phone through its download mode. start builds the optional NV side, then either plugs
 * the USB loader at once (mode 0) or plugs a boot port and starts a BootRomPhone. When the boot
 * ROM reports its USB loader complete, the controller thread stops the boot ROM and records its
 * state. After the configured delays it plugs the USB loader with the recorded port byte, and it
 * can unplug the phone once the download ends. mutex_ and changed_ guard the flags shared between
 * the callback, control(), letReappear() and stop().
 */
#include "simulated_phone.h"

#include <cctype>
#include <cerrno>

#include "bench_sockets.h"

namespace zor::sim {

SimulatedPhone::SimulatedPhone(SimulatedPhoneConfig config) : config_(std::move(config)) {}

SimulatedPhone::~SimulatedPhone() {
  stop();
}

int SimulatedPhone::deviceNumber(const std::string& port) const {
  size_t at = port.size();
  while (at > 0 && std::isdigit(static_cast<unsigned char>(port[at - 1])) != 0) --at;
  return at < port.size() ? std::stoi(port.substr(at)) : 0;
}

int SimulatedPhone::plug(platform::VirtualSerialPort& port, PortKind kind,
                         const std::string& portName) const {
  if (!config_.deviceFolder.empty()) {
    // With a device folder, the serial line is described at bench port 1 and virtual ports at port
    // 2.
    const bool serial = kind == PortKind::kSerialBoot;
    return port.plug(describeInFolder(
        config_.deviceFolder, benchPortPath(serial ? 1 : 2, config_.socket),
        serial ? kSerialAdapterIds
               : (kind == PortKind::kUsbBootRom ? kPhoneBootRomIds : kPhoneLoaderIds)));
  }
  // For example, bootPort "COM3" becomes "\Device\Serial3" and usbPort "COM31" becomes
  // "\Device\VQ_COM31".
  const char* prefix = kind == PortKind::kSerialBoot ? "\\Device\\Serial" : "\\Device\\VQ_COM";
  return port.plug(prefix + std::to_string(deviceNumber(portName)), portName);
}

int SimulatedPhone::start() {
  // An NV side already present in modem is kept. A failed create returns ENOENT before any port is
  // plugged.
  if (config_.nv && !config_.modem.nvSide) {
    config_.modem.nvSide = Nxp5209NvSide::create(*config_.nv);
    if (!config_.modem.nvSide) return ENOENT;
  }
  if (config_.mode == 0) {
    // Mode 0 has no boot ROM, so the loader is booted with port byte 0xD0. If plugging failed,
    // usbLoader_ stays null and start returns EIO.
    plugUsbLoader(0xD0);
    return onUsb() ? 0 : EIO;
  }
  const bool serial = config_.mode == 1;
  platform::VirtualSerialPort port;
  // Mode 1 uses the serial boot port, and any other mode uses the first USB port.
  if (int error = serial ? plug(port, PortKind::kSerialBoot, config_.bootPort)
                         : plug(port, PortKind::kUsbBootRom, config_.firstUsbPort);
      error != 0) {
    return error;
  }
  {
    std::lock_guard lock(mutex_);
    bootRom_ = std::make_unique<BootRomPhone>(std::move(port), config_.bootFaults);
    // The callback runs under mutex_ and wakes control(), which is waiting for loaderReceived_.
    bootRom_->onUsbLoaderComplete([this] {
      std::lock_guard inner(mutex_);
      loaderReceived_ = true;
      changed_.notify_all();
    });
    bootRom_->start();
  }
  // Only the boot-ROM modes get a controller thread.
  controller_ = std::thread([this] { control(); });
  return 0;
}

void SimulatedPhone::stop() {
  {
    std::lock_guard lock(mutex_);
    // Setting stopping_ first makes every wait in control() return.
    stopping_ = true;
    changed_.notify_all();
  }
  // The join happens without the lock, because control() needs mutex_ to wake up and finish.
  if (controller_.joinable()) controller_.join();
  std::lock_guard lock(mutex_);
  if (bootRom_) {
    bootRom_->stop();
    bootRom_->port().unplug();
  }
  if (usbLoader_) {
    usbLoader_->stop();
    usbLoader_->port().unplug();
  }
}

void SimulatedPhone::letReappear() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void SimulatedPhone::control() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || loaderReceived_; });
  if (stopping_) return;

  // The boot ROM's work is done: the phone leaves that port (in "USB+USB"
  // the port goes away) and comes back running its USB loader.
  bootRom_->stop();
  // The snapshot taken after stop() is final. bootRecord() then reports it in place of the live
  // one.
  const BootRom record = bootRom_->snapshot();
  bootRecordAtHandOver_ = record;
  // Only "USB+USB" drops the boot port here, and the serial cable of "COM+USB" stays.
  if (config_.mode == 2) bootRom_->port().unplug();
  if (config_.neverReappears) return;
  if (config_.holdUntilReleased) {
    changed_.wait(lock, [this] { return stopping_ || released_; });
    if (stopping_) return;
  }
  // The wait returns true only on stop; otherwise the loader appears after reappearAfter, 200 ms
  // by default.
  if (changed_.wait_for(lock, config_.reappearAfter, [this] { return stopping_; })) return;
  // plugUsbLoader takes mutex_ itself, so the lock must be released around the call.
  lock.unlock();
  // Without a recorded port byte, 0xD0 is used as in mode 0.
  plugUsbLoader(record.portByte().value_or(0xD0));
  lock.lock();

  if (!config_.removeAfterDone) return;
  while (!stopping_) {
    // Polls every 50 ms until the loader has seen an end of image.
    if (changed_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stopping_; }))
      return;
    if (usbLoader_ && !usbLoader_->snapshot().endOfImageCounts().empty()) break;
  }
  if (changed_.wait_for(lock, *config_.removeAfterDone, [this] { return stopping_; })) return;
  usbLoader_->stop();
  usbLoader_->port().unplug();
  // In "COM+USB" the serial port is the station's cable, not the phone's:
  // it stays while phones come and go. A phone's first USB port goes.
  if (bootRom_ && config_.mode != 1) bootRom_->port().unplug();
}

void SimulatedPhone::plugUsbLoader(uint8_t portByte) {
  platform::VirtualSerialPort port;
  // A failed plug leaves no loader, so onUsb() stays false.
  if (plug(port, PortKind::kUsbLoader, config_.usbPort) != 0) return;
  // Each plug gets its own copy of the modem configuration, carrying the port byte from boot.
  UsbLoaderPhoneConfig modem = config_.modem;
  modem.loader.portByte = portByte;
  auto phone = std::make_unique<UsbLoaderPhone>(std::move(port), modem);
  phone->start();
  std::lock_guard lock(mutex_);
  usbLoader_ = std::move(phone);
}

BootRom SimulatedPhone::bootRecord() const {
  std::lock_guard lock(mutex_);
  if (bootRecordAtHandOver_) return *bootRecordAtHandOver_;
  return bootRom_ ? bootRom_->snapshot() : BootRom{};
}

std::optional<UsbLoader> SimulatedPhone::usbRecord() const {
  std::lock_guard lock(mutex_);
  if (!usbLoader_) return std::nullopt;
  return usbLoader_->snapshot();
}

std::map<uint8_t, std::vector<uint8_t>> SimulatedPhone::nvSections() const {
  std::lock_guard lock(mutex_);
  // While a loader runs, its copy of the sections is the live one.
  if (usbLoader_) return usbLoader_->nvSections();
  // No USB loader runs: nothing else touches the NV side.
  return config_.modem.nvSide ? config_.modem.nvSide->sections()
                              : std::map<uint8_t, std::vector<uint8_t>>{};
}

std::optional<ReadBackRecord> SimulatedPhone::readBackRecord() const {
  std::lock_guard lock(mutex_);
  if (!usbLoader_) return std::nullopt;
  return usbLoader_->readBack();
}

bool SimulatedPhone::onUsb() const {
  std::lock_guard lock(mutex_);
  return usbLoader_ != nullptr;
}

bool SimulatedPhone::downloadEnded() const {
  // usbRecord() takes the lock itself, so none is held here.
  auto record = usbRecord();
  return record && !record->endOfImageCounts().empty();
}

}  // namespace zor::sim
