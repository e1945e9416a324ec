// The boot-ROM stage of a modem job (the NXP5209 row of the platform
// traits): before the download the boot ROM is asked its mode, the phone's
// NV data is saved and the IPL started; after it the NV data is written back
// and the phone reset.
#include <chrono>
#include <cstdio>
#include <thread>

#include "comm/modem_job.h"
#include "worker/worker_event.h"

namespace zor {

NvJobLink ModemJob::nvLink() {
  NvJobLink link;
  link.portName = portName_;
  link.progress = [this](uint16_t progress) { signals_.emit(kEventProgress, progress); };
  link.running = [this] { return signals_.running(); };
  return link;
}

bool ModemJob::bootRomStage() {
  const DownloadOptions& options = job_.options;
  parts_.nvKeeper.beginJob();
  if (options.downloadMode != kModeUsb) return true;

  std::this_thread::sleep_for(std::chrono::milliseconds(parts_.timeouts.bootRomSettleMs));
  const int mode = queryBootRomMode();
  if (mode != modem::kBootRomDownloadMode) {
    char text[64];
    std::snprintf(text, sizeof text, "UE not entry download mode!(Mode = 0x%02X)",
                  static_cast<unsigned>(mode < 0 ? 0 : mode));
    return fail(text);
  }
  if (options.retainNV && options.downloadType != kTypeAp) parts_.nvKeeper.backup(nvLink());
  if (!sendBootRomCommand(modem::kBootRomStartIpl)) return fail("Ipl Download Cmd failed!");
  return true;
}

int ModemJob::queryBootRomMode() {
  if (!channel_.openPort(portName_)) return -1;
  session_.setReadTimeout(parts_.timeouts.frameAnswerMs);
  std::array<uint8_t, modem::kBootRomCommandSize> command{};
  modem::buildBootRomCommand(command.data(), modem::kBootRomGetMode);
  std::array<uint8_t, modem::kBootRomModeAnswerSize> answer{};
  int mode = -1;
  if (channel_.write(command.data(), command.size()) == static_cast<int64_t>(command.size()) &&
      session_.recvExactly(answer.data(), answer.size()) == static_cast<int64_t>(answer.size()) &&
      answer[0] == 0xAA && answer[1] == modem::kBootRomLead &&
      answer[2] == modem::kBootRomGetMode && answer[3] == 0x00) {
    mode = answer[4];
  }
  channel_.closePort();
  return mode;
}

bool ModemJob::sendBootRomCommand(uint8_t code) {
  if (!channel_.openPort(portName_)) return false;
  std::array<uint8_t, modem::kBootRomCommandSize> command{};
  modem::buildBootRomCommand(command.data(), code);
  const bool sent =
      channel_.write(command.data(), command.size()) == static_cast<int64_t>(command.size());
  // Closing lets the command leave the line before the port goes.
  channel_.closePort();
  return sent;
}

bool ModemJob::finishBootRom() {
  if (parts_.nvKeeper.hasSections()) {
    if (auto text = parts_.nvKeeper.restore(nvLink())) return fail(*text);
  }
  if (!sendBootRomCommand(modem::kBootRomReset)) {
    return fail("In RestoreModemNV, Reset System Cmd failed!");
  }
  return true;
}

}  // namespace zor
