// The product's message link end to end: modloader.so starts msglink.so and
// seriallink.so from a mod file, and the link talks to a simulated phone's
// test process over a pseudo-terminal found through the serial device map.
#include <gtest/gtest.h>

#include <atomic>

#include "link_ping.h"
#include "temp_device_map.h"
#include "temp_dir.h"
#include "test_process_phone.h"
#include "zor/framework/modloader_api.h"
#include "zor/framework/msglink.h"
#include "zor/platform/dynlib.h"

namespace zor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The framework of the build, started once for the test process.
class Framework {
 public:
  // A function-local static, so the framework is loaded and started only once per test process, on
  // first use. Every test then shares the same loaded modules and layouts.
  static Framework& instance() {
    static Framework framework;
    return framework;
  }
  // Looks the named function up in the msglink module through GetModuleMethod and casts it to the
  // caller's function-pointer type. The caller must name a type that matches the function.
  template <typename Fn>
  Fn bind(const char* function) {
    return reinterpret_cast<Fn>(getModuleMethod_("msglink", function));
  }
  const sim::MessageLayouts& layouts() const { return *layouts_; }

 private:
  // Order matters here: the mod file listing the three libraries is written first, then the loader
  // library is loaded, then InitFromModFile starts the modules from that file. Only after that
  // succeeds is GetModuleMethod fetched. Any failure throws, so no test runs against a
  // half-started link.
  Framework() {
    writeFile(dir_.file("link.mod"), "modloader.so\nmsglink.so\nseriallink.so\n");
    if (!loader_.load(ZOR_MODLOADER_PATH)) throw std::runtime_error(loader_.lastError());
    auto init = loader_.function<InitFromModFileFn>("InitFromModFile");
    if (init(0, dir_.file("link.mod").c_str()) != 0)
      throw std::runtime_error("framework did not start");
    getModuleMethod_ = loader_.function<GetModuleMethodFn>("GetModuleMethod");
  }
  TempDir dir_;
  platform::DynamicLibrary loader_;
  GetModuleMethodFn getModuleMethod_ = nullptr;
  // The message layouts come from the definitions directory; they give field offsets, type sizes
  // and symbol values to every message built or parsed below.
  std::unique_ptr<sim::MessageLayouts> layouts_ = sim::loadDefinitionLayouts(ZOR_INTERDEP_DIR);
};

class MessageLinkE2E : public ::testing::Test {
 protected:
  // Plugs a phone with `faults` on a port of its own and opens the link to it.
  void open(sim::TestProcessFaults faults = {}, sim::TestProcessConfig process = {}) {
    // Static, so the counter is shared by all tests in the process: each open plugs its phone on a
    // new name (COM70, COM71, and so on), and no port is used twice.
    static std::atomic<int> nextPort{70};
    sim::TestProcessPhoneConfig config;
    config.portName = "COM" + std::to_string(nextPort++);
    config.faults = faults;
    config.process = process;
    config.definitionsDir = ZOR_INTERDEP_DIR;
    phone_ = std::make_unique<sim::TestProcessPhone>(config);
    ASSERT_EQ(phone_->start(), 0);
    // The link is opened on the name hmlPortName gives for the phone's port; a nonzero result ends
    // the test here.
    ASSERT_EQ(openComPort(hmlPortName(config.portName), 0, 0), 0u);
  }
  // The link is closed only when a phone was plugged; a test that closes the link and resets
  // phone_ itself is skipped here.
  void TearDown() override {
    if (phone_) closeLink();
  }

  // Symbol values are narrowed to 16 bits, the width readFrame takes for its filters.
  uint16_t symbol(const char* name) {
    return static_cast<uint16_t>(fw.layouts().symbol(name).value());
  }

  // Runs one ping through the bound send and read functions. The result is the link's status code,
  // and `echoed` receives the value that came back.
  uint32_t ping(uint16_t value, uint16_t& echoed) {
    return pingOverLink(fw.layouts(), sendFrame, readFrame, value, echoed);
  }

  // Members are initialised in declaration order, so fw must come before the bound function
  // pointers that use it.
  Framework& fw = Framework::instance();
  TempDeviceMap* map_ = deviceMap();
  HML3_6OpenComPortFn openComPort = fw.bind<HML3_6OpenComPortFn>("HML3_6OpenComPort");
  HML3_1CloseFn closeLink = fw.bind<HML3_1CloseFn>("HML3_1Close");
  HML3_2GetConfigFn getConfig = fw.bind<HML3_2GetConfigFn>("HML3_2GetConfig");
  HML1_1SendFrameFn sendFrame = fw.bind<HML1_1SendFrameFn>("HML1_1SendFrame");
  HML0_11ReadFrameFn readFrame = fw.bind<HML0_11ReadFrameFn>("HML0_11ReadFrame");
  std::unique_ptr<sim::TestProcessPhone> phone_;

 private:
  // One device map serves every test in the process, and it lasts as long as the process does.
  static TempDeviceMap* deviceMap() {
    static TempDeviceMap map;
    return &map;
  }
};

TEST_F(MessageLinkE2E, BackgroundLoopArrivesWhenTheLinkOpens) {
  open();
  Bytes message(3100);
  // Waits up to 5000 ms for the frame whose sender, receiver and operation match the background
  // loop. That header is the one the test process builds in
  // TestProcessTest.BackgroundLoopInBothStructures.
  ASSERT_EQ(readFrame(5000, message.data(), HML_ANY, symbol("PROCESS_ENV"), symbol("PROCESS_PC"),
                      symbol("VYR_BACKGROUND_LOOP_REQ"), nullptr),
            0u);
  const sim::Message loop(fw.layouts(), "t_vyrmain_NewBackGroundLoopScPc", message);
  EXPECT_EQ(loop.get("v_Identity"), fw.layouts().symbol("VYR_BACKGROUND_LOOP_IDENTITY_FLASH"));
}

TEST_F(MessageLinkE2E, PingIsEchoedEvenInOneByteBlocks) {
  // The same ping first without splitting and then with the answer sent in blocks of one byte. The
  // link is closed after each round so the next open starts fresh.
  for (size_t split : {size_t{0}, size_t{1}}) {
    open(sim::TestProcessFaults{.splitBlockBytes = split});
    uint16_t echoed = 0;
    EXPECT_EQ(ping(47606, echoed), 0u) << split;
    EXPECT_EQ(echoed, 47606) << split;
    closeLink();
  }
  // Resetting phone_ keeps TearDown from closing the link a second time.
  phone_.reset();
}

TEST_F(MessageLinkE2E, AnswerMergedWithAnotherFrameIsPickedOut) {
  open(sim::TestProcessFaults{.mergeWithBackgroundLoop = true});
  // Twenty pings in a row, each answer glued to a background-loop frame; every reply must carry
  // its own value, so no answer is lost or confused with the loop frame.
  for (uint16_t n = 1; n <= 20; ++n) {
    uint16_t echoed = 0;
    ASSERT_EQ(ping(n, echoed), 0u);
    EXPECT_EQ(echoed, n);
  }
}

TEST_F(MessageLinkE2E, MemoryWrittenThroughTheLinkIsInThePhone) {
  open();
  // Three extra bytes are reserved after the fixed fields; the data to write is copied into
  // exactly those last three bytes.
  sim::Message write = sim::Message::make(fw.layouts(), "t_vyrmain_WriteMEMPcSc", 3);
  write.setHeader("PROCESS_PC", "PROCESS_VYR", "VYR_MAIN_EVENT");
  write.set("v_Command", symbol("VYR_MAIN_WRITE_MEM_REQ"));
  write.set("p_Address", 0x20000010);
  write.set("v_Size", 3);
  std::copy_n(Bytes{0xAA, 0x83, 0x55}.begin(), 3, write.bytes().end() - 3);
  ASSERT_EQ(sendFrame(2000, write.bytes().data(), static_cast<uint16_t>(write.bytes().size())), 0u);
  Bytes answer(64);
  ASSERT_EQ(readFrame(5000, answer.data(), HML_ANY, symbol("PROCESS_VYR"), symbol("PROCESS_PC"),
                      symbol("VYR_MAIN_WRITE_MEM_CNF"), nullptr),
            0u);
  EXPECT_EQ(sim::Message(fw.layouts(), "t_vyrtop_GenericScPc", answer).get("v_Error"), 0u);
  Bytes ram;
  // The phone's own RAM is read back to show that the write reached the simulated memory, not just
  // that a confirmation came.
  ASSERT_TRUE(phone_->readRam(0x20000010, 3, ram));
  EXPECT_EQ(ram, (Bytes{0xAA, 0x83, 0x55}));
}

TEST_F(MessageLinkE2E, FaultsReachTheCaller) {
  uint16_t echoed = 0;
  // A corrupted checksum is reported as HML_CHECKSUM_ERROR, yet `echoed` still receives 7.
  open(sim::TestProcessFaults{.corruptChecksum = true});
  EXPECT_EQ(ping(7, echoed), HML_CHECKSUM_ERROR);
  EXPECT_EQ(echoed, 7);
  closeLink();

  // A silent phone accepts the frame but never answers, so a read filtered only on the operation
  // gives up after 200 ms with HML_TIMEOUT.
  open(sim::TestProcessFaults{.silent = true});
  sim::Message m = sim::Message::make(fw.layouts(), "t_vyrtop_GenericPcSc");
  m.setHeader("PROCESS_PC", "PROCESS_PC", "VYR_MAIN_EVENT");
  ASSERT_EQ(sendFrame(2000, m.bytes().data(), static_cast<uint16_t>(m.bytes().size())), 0u);
  Bytes answer(16);
  EXPECT_EQ(
      readFrame(200, answer.data(), HML_ANY, HML_ANY, HML_ANY, symbol("VYR_MAIN_EVENT"), nullptr),
      HML_TIMEOUT);
  closeLink();

  // With wrongEcho the link still reports success: it does not compare the echoed value with the
  // one sent, which is left to the caller.
  open({}, sim::TestProcessConfig{.wrongEcho = true});
  EXPECT_EQ(ping(9, echoed), 0u);
  EXPECT_NE(echoed, 9);
}

TEST_F(MessageLinkE2E, PortVanishingMidFrameIsALinkEvent) {
  // After one answer the phone unplugs: the first ping succeeds and the second times out.
  open(sim::TestProcessFaults{.unplugAfterAnswers = 1});
  uint16_t echoed = 0;
  ASSERT_EQ(ping(1, echoed), 0u);
  EXPECT_EQ(ping(2, echoed), HML_TIMEOUT);
  // Polls the link state every 10 ms for up to 5 seconds until it reads 3. Assigning `state`
  // inside the condition keeps the last value seen for the check after the loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  uint8_t state = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (st_hml_PublicContext* config = getConfig();
        config != nullptr && (state = config->v_LinkState) == 3)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(state, 3);
}

}  // namespace
}  // namespace zor::test
