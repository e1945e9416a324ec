#pragma once
// The message link's ping as the end-to-end tests send it through msglink's
// exports: a generic request from the PC's process to itself, which the
// simulated phone's test process echoes. For test targets that link
// zor_phonesim.
#include <cstdint>
#include <vector>

#include "message_layouts.h"
#include "zor/framework/msglink.h"

namespace zor::test {

inline uint32_t pingOverLink(const sim::MessageLayouts& layouts, HML1_1SendFrameFn sendFrame,
                             HML0_11ReadFrameFn readFrame, uint16_t value, uint16_t& echoed) {
  sim::Message m = sim::Message::make(layouts, "t_vyrtop_GenericPcSc");
  m.setHeader("PROCESS_PC", "PROCESS_PC", "VYR_MAIN_EVENT");
  m.set("v_Command", value);
  if (uint32_t code = sendFrame(2000, m.bytes().data(), static_cast<uint16_t>(m.bytes().size())))
    return code;
  std::vector<uint8_t> answer(m.bytes().size());
  const auto symbol = [&](const char* name) {
    return static_cast<uint16_t>(layouts.symbol(name).value());
  };
  const uint32_t code =
      readFrame(2000, answer.data(), static_cast<uint16_t>(answer.size()), symbol("PROCESS_PC"),
                symbol("PROCESS_PC"), symbol("VYR_MAIN_EVENT"), nullptr);
  echoed =
      static_cast<uint16_t>(sim::Message(layouts, "t_vyrtop_GenericPcSc", answer).get("v_Command"));
  return code;
}

}  // namespace zor::test
