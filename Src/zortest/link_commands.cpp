// zortest ping [VALUE] | identity | adc: single exchanges with the phone's
// test process.
#include <array>
#include <sstream>

#include "commands.h"
#include "zor/framework/testmain.h"

namespace zor::zortest {
namespace {

// The ping value when VALUE is absent; the VALUE option's help text quotes the same number.
constexpr uint16_t kDefaultPing = 47606;

using AllAdcFn = uint32_t (*)(uint32_t timeoutMs, int32_t*, int32_t*, int32_t*, int32_t*, int32_t*);

void ping(Session& session, uint16_t value) {
  auto fn = session.require<Dv11TransmissionPingFn>("testmain", "dv11_12TransmissionPing");
  if (fn == nullptr) return;
  const uint32_t result =
      session.record("dv11_12TransmissionPing", fn(session.options().timeoutMs, value));
  // Only a word whose second byte is 0x01 and whose high half is 0x0B0C gets this text; record has
  // already failed the run for any non-zero word.
  if ((result & 0xFF00) == 0x0100 && (result >> 16) == 0x0B0C)
    session.problem("the phone answered the ping with another value");
}

void identity(Session& session) {
  auto fn = session.require<Dv11BackgroundLoopFn>("testmain", "dv11_00BackgroundLoop");
  if (fn == nullptr) return;
  uint32_t testMode = 0, mode = 0, version0 = 0, version1 = 0, format = 0;
  std::array<uint32_t, 4> key{};
  const uint32_t result = session.record(
      "dv11_00BackgroundLoop",
      fn(session.options().timeoutMs, &testMode, &mode, &version0, &version1, key.data(), &format));
  // On a non-zero word nothing is printed, because record has already marked the run failed.
  if (result != 0) return;
  session.value("test mode", testMode);
  session.value("mode", mode);
  // Any format other than 1 is reported as "older", and only format 1 prints the key below.
  session.value("format", format == 1 ? "new" : "older");
  session.value("software version", hexWord(version0) + " " + hexWord(version1));
  if (format == 1) {
    std::ostringstream text;
    // Joins the four words with single spaces, e.g. "0x00000001 0x00000002 0x00000003 0x00000004".
    for (size_t i = 0; i < key.size(); ++i) text << (i ? " " : "") << hexWord(key[i]);
    session.value("public key", text.str());
  }
}

void adc(Session& session) {
  auto fn = session.require<AllAdcFn>("adctest", "dv40_06GetAllADCRawValues");
  if (fn == nullptr) return;
  std::array<int32_t, 5> values{};
  const uint32_t result = session.record(
      "dv40_06GetAllADCRawValues",
      fn(session.options().timeoutMs, &values[0], &values[1], &values[2], &values[3], &values[4]));
  if (result != 0) return;
  const char* names[] = {"battery voltage far from TX", "battery voltage during TX",
                         "battery current", "product temperature", "audio accessories"};
  for (size_t i = 0; i < values.size(); ++i) session.value(names[i], values[i]);
}

}  // namespace

void addLinkCommands(CLI::App& app, const Command& command) {
  // Shared so that the callback reads the parsed value after this function returns; it still holds
  // 47606 when VALUE is not given.
  auto value = std::make_shared<uint16_t>(kDefaultPing);
  CLI::App* pingCommand = app.add_subcommand("ping", "Ping the phone's test process");
  pingCommand->add_option("VALUE", *value, "Ping value (default 47606)");
  pingCommand->callback([command, value] {
    // The lambda captures value by reference, which holds because runOnLink calls it before the
    // callback returns; the exit code is 0, 1 or 2 as the session decides.
    command.exitCode = runOnLink(command.options, [&](Session& s) { ping(s, *value); });
  });

  app.add_subcommand("identity", "Wait for the background-loop message and print it")
      ->callback([command] { command.exitCode = runOnLink(command.options, identity); });

  app.add_subcommand("adc", "All ADC raw values")->callback([command] {
    command.exitCode = runOnLink(command.options, adc);
  });
}

}  // namespace zor::zortest
