// msglink.so against a link driver inside the test: handles, the send path,
// reception, request matching, extraction and the spy.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>

#include "fake_link_driver.h"
#include "temp_device_map.h"
#include "temp_dir.h"
#include "wire_frame.h"
#include "zor/framework/modloader_api.h"

namespace zor::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A message with the header fields that reads select on.
Bytes message(uint16_t transmitter, uint16_t receiver, uint16_t operation, size_t bodyBytes = 0) {
  // The length field counts the 8 header bytes plus the body. The length, transmitter, receiver
  // and operation are each stored as 16 bits, low byte first. The body bytes are 0, 1, 2 and so
  // on.
  const auto length = static_cast<uint16_t>(8 + bodyBytes);
  Bytes m{static_cast<uint8_t>(length),      static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(transmitter), static_cast<uint8_t>(transmitter >> 8),
          static_cast<uint8_t>(receiver),    static_cast<uint8_t>(receiver >> 8),
          static_cast<uint8_t>(operation),   static_cast<uint8_t>(operation >> 8)};
  for (size_t i = 0; i < bodyBytes; ++i) m.push_back(static_cast<uint8_t>(i));
  return m;
}

Bytes frameOf(const Bytes& m) {
  // Builds expected outgoing bytes and incoming streams in the same encoding msglink uses.
  return msglink::encodeFrame(m);
}

// The driver singleton and the loaded library outlive each test, so every test opens a port under
// a new name to keep its link apart.
class MsglinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter starts at COM10 and never repeats within the process. The threads test uses
    // COM90 to COM93.
    static std::atomic<int> nextPort{10};
    portName_ = "COM" + std::to_string(nextPort++);
    ASSERT_EQ(api.openComPort(hmlPortName(portName_), 0, 0), 0u);
    handle_ = api.currentHandle();
    // Finds the link that the open just created.
    link_ = driver.linkOf(portName_);
    ASSERT_GE(link_, 0);
  }
  void TearDown() override {
    // A test may leave another handle current, and close acts on the current one.
    api.setHandle(handle_);
    api.close();
  }

  // Reads with a zero timeout: only what is stored already.
  uint32_t readNow(Bytes& out, uint16_t length, uint16_t tx, uint16_t rx, uint16_t op,
                   const st_hml_Time* notBefore = nullptr) {
    // 3100 bytes is the longest frame a read with HML_ANY accepts, as
    // AnyLengthTakesFramesUpTo3100Bytes shows.
    out.assign(3100, 0);
    return api.readFrame(0, out.data(), length, tx, rx, op, notBefore);
  }

  Msglink api;
  FakeLinkDriver& driver = FakeLinkDriver::instance();
  std::string portName_;
  int32_t handle_ = -1;
  int32_t link_ = -1;
};

TEST_F(MsglinkTest, TwoByteMessageGoesOutAsSevenBytes) {
  driver.clearSent(link_);
  const Bytes m{0x02, 0x00};
  ASSERT_EQ(api.sendFrame(100, m.data(), 2), 0u);
  // The 2-byte message goes out as a 4-byte head, then the message, then one checksum byte: 4+2+1
  // = 7.
  EXPECT_EQ(driver.sentBytes(link_), (Bytes{0xAA, 0x83, 0x02, 0x00, 0x02, 0x00, 0x79}));
}

TEST_F(MsglinkTest, LongMessagesGoInPiecesOf3000) {
  // After the 4-byte head, the message plus its checksum byte is cut into pieces of at most 3000.
  // 2999+1 gives one piece, 3000+1 gives 3000 and 1, and 6001+1 gives 3000, 3000 and 2.
  for (auto [length, pieces] : {std::pair<size_t, std::vector<size_t>>{2999, {4, 3000}},
                                {3000, {4, 3000, 1}},
                                {6001, {4, 3000, 3000, 2}}}) {
    driver.clearSent(link_);
    Bytes m(length, 0x11);
    // The first two bytes carry the length, low byte first, as message() writes it.
    m[0] = static_cast<uint8_t>(length);
    m[1] = static_cast<uint8_t>(length >> 8);
    ASSERT_EQ(api.sendFrame(100, m.data(), static_cast<uint16_t>(length)), 0u);
    EXPECT_EQ(driver.sentBlockSizes(link_), pieces) << length;
    EXPECT_EQ(driver.sentBytes(link_), frameOf(m)) << length;
  }
}

TEST_F(MsglinkTest, ModesReachTheDriver) {
  st_hml_PublicContext config = *api.getConfig();
  config.v_Mode = 8;
  // Mode 8 is refused with an error word. Mode 7 is passed on with both free parameters.
  EXPECT_EQ(api.setConfig(config), 0x02030304u);
  config.v_Mode = 7;
  config.v_FreeParam1 = 7;
  config.v_FreeParam2 = 9;
  EXPECT_EQ(api.setConfig(config), 0u);
  const auto calls = driver.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetFreeMode " + std::to_string(link_) + " 7 9"),
            calls.end());
}

// Every traced export that got past its handle check closes its entry in the
// trace log, on success and on failure alike.
TEST_F(MsglinkTest, TraceEntriesAreClosed) {
  // The call log is shared by all tests, so only entries from after this point are counted.
  const size_t before = driver.calls().size();
  st_hml_PublicContext config = *api.getConfig();
  config.v_Mode = 8;
  api.setConfig(config);
  // Each call below takes a failure or repeat path: already open, port taken, and a second close
  // of the same handle.
  api.open();                                     // already open
  api.openComPort(hmlPortName(portName_), 0, 0);  // port taken
  api.close();
  api.setHandle(handle_);
  api.close();
  ASSERT_EQ(api.openComPort(hmlPortName(portName_), 0, 0), 0u);
  handle_ = api.currentHandle();
  std::map<std::string, int> open;
  const auto calls = driver.calls();
  for (const auto& call :
       std::vector<std::string>(calls.begin() + static_cast<long>(before), calls.end())) {
    // The prefixes are 12 and 11 characters long. The count goes up on start and down on stop.
    if (call.rfind("trace start ", 0) == 0) ++open[call.substr(12)];
    if (call.rfind("trace stop ", 0) == 0) --open[call.substr(11)];
  }
  for (const auto& [function, unclosed] : open) EXPECT_EQ(unclosed, 0) << function;
}

TEST_F(MsglinkTest, SecondHandleOnTheSamePortKeepsTheLinkUntilItCloses) {
  // A second open on the same port returns a nonzero word yet still yields a new handle.
  EXPECT_EQ(api.openComPort(hmlPortName(portName_), 0, 0), 0x0203060Du);
  const int32_t second = api.currentHandle();
  ASSERT_NE(second, handle_);
  EXPECT_EQ(api.open(), 0x0203000Du);

  api.setHandle(handle_);
  ASSERT_EQ(api.close(), 0u);
  // The link stays up while another handle uses it. Only closing the last handle destroys it.
  EXPECT_EQ(driver.destroyCalls(link_), 0);

  api.setHandle(second);
  ASSERT_EQ(api.close(), 0u);
  EXPECT_EQ(driver.destroyCalls(link_), 1);
  // Reopen so that TearDown has a handle to close.
  ASSERT_EQ(api.openComPort(hmlPortName(portName_), 0, 0), 0u);
  handle_ = api.currentHandle();
}

TEST_F(MsglinkTest, CallsWithoutAHandleAreRefused) {
  // A new thread has no current handle, so each call is refused and getConfig returns null.
  std::thread other([&] {
    Bytes out(16);
    const Bytes m{0x02, 0x00};
    EXPECT_EQ(api.sendFrame(0, m.data(), 2), 0x02010104u);
    EXPECT_EQ(api.readFrame(0, out.data(), 2, HML_ANY, HML_ANY, HML_ANY, nullptr), 0x02000B04u);
    EXPECT_EQ(api.close(), 0x02030104u);
    EXPECT_EQ(api.getConfig(), nullptr);
  });
  other.join();
}

TEST_F(MsglinkTest, ReadsSelectByTransmitterReceiverAndType) {
  const Bytes a = message(0x0300, 0x0200, 0x0001);
  const Bytes b = message(0x0100, 0x0200, 0x0002, 4);
  const Bytes c = message(0x0100, 0x0200, 0x0003);
  Bytes stream = frameOf(a);
  for (const Bytes& m : {b, c}) {
    const Bytes f = frameOf(m);
    stream.insert(stream.end(), f.begin(), f.end());
  }
  // Split at every byte boundary on the way in.
  for (uint8_t byte : stream) driver.deliver(link_, Bytes{byte});

  Bytes out;
  // b and c both match, and b, stored first, is returned. Reads remove what they return, so the
  // later reads find a and then c, and the last read finds nothing.
  ASSERT_EQ(readNow(out, HML_ANY, 0x0100, 0x0200, HML_ANY), 0u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(b.size())), b);
  ASSERT_EQ(readNow(out, HML_ANY, HML_ANY, HML_ANY, 0x0001), 0u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(a.size())), a);
  ASSERT_EQ(readNow(out, 8, 0x0100, HML_ANY, HML_ANY), 0u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), c);
  EXPECT_EQ(readNow(out, HML_ANY, HML_ANY, HML_ANY, HML_ANY), HML_TIMEOUT);
}

TEST_F(MsglinkTest, ManyFramesInOneBlockWithNoiseBetween) {
  // The noise bytes before and between frames must be skipped. Reading op 20 first shows that a
  // read is not limited to the oldest frame.
  Bytes block{0x01, 0x02};
  for (uint16_t op = 1; op <= 20; ++op) {
    const Bytes f = frameOf(message(1, 2, op));
    block.insert(block.end(), f.begin(), f.end());
    block.push_back(0x00);
  }
  driver.deliver(link_, block);
  Bytes out;
  for (uint16_t op = 20; op >= 1; --op) ASSERT_EQ(readNow(out, HML_ANY, 1, 2, op), 0u) << op;
}

TEST_F(MsglinkTest, WaitingReadIsWokenByTheFrame) {
  const Bytes m = message(5, 6, 7);
  std::thread phone([&] {
    // The delay makes the read wait first. Its 5000 ms timeout leaves plenty of margin.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    driver.deliver(link_, frameOf(m));
  });
  Bytes out(64);
  EXPECT_EQ(api.readFrame(5000, out.data(), HML_ANY, 5, 6, 7, nullptr), 0u);
  phone.join();
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), m);
}

TEST_F(MsglinkTest, NotBeforeTimeLeavesEarlierFramesStored) {
  driver.deliver(link_, frameOf(message(1, 2, 3)));
  st_hml_Time later{9999, 12, 0, 31, 23, 59, 59, 999};
  Bytes out;
  // A frame received before notBefore is not returned, but it stays stored for the next read.
  EXPECT_EQ(readNow(out, HML_ANY, 1, 2, 3, &later), HML_TIMEOUT);
  st_hml_Time earlier{2000, 1, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(readNow(out, HML_ANY, 1, 2, 3, &earlier), 0u);
}

TEST_F(MsglinkTest, AnyLengthTakesFramesUpTo3100Bytes) {
  // The body is 3088 bytes, so the message is 3096 and the frame 3096+5 = 3101. The second frame
  // is one byte shorter, 3100, and its length field reads 3095.
  driver.deliver(link_, frameOf(message(1, 2, 3, 3100 - 5 - 8 + 1)));  // 3101-byte frame
  driver.deliver(link_, frameOf(message(1, 2, 4, 3100 - 5 - 8)));      // 3100-byte frame
  Bytes out;
  EXPECT_EQ(readNow(out, HML_ANY, 1, 2, 3), HML_TIMEOUT);
  EXPECT_EQ(readNow(out, HML_ANY, 1, 2, 4), 0u);
  EXPECT_EQ(out[0] | out[1] << 8, 3095);
}

TEST_F(MsglinkTest, ChecksumErrorIsReportedAfterTheCopy) {
  const Bytes m = message(1, 2, 3);
  Bytes f = frameOf(m);
  // Flipping the last byte, the checksum, makes the frame fail the check. The read still copies
  // the message out.
  f.back() ^= 0x5A;
  driver.deliver(link_, f);
  Bytes out;
  EXPECT_EQ(readNow(out, HML_ANY, 1, 2, 3), HML_CHECKSUM_ERROR);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), m);
}

TEST_F(MsglinkTest, FiftyFirstRequestIsRefused) {
  // The counter is static so that a lambda without captures can convert to the function pointer
  // readBuffer takes.
  static std::atomic<int> served{0};
  Bytes pattern(16, 0);
  Bytes mask(12, 0xFF);  // nothing fits an all-zero pattern under a full mask
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(
        api.readBuffer(
            0, pattern.data(), mask.data(), 16, [](uint8_t*, uint32_t) { ++served; }, nullptr),
        0u);
  // Fifty pending requests are accepted, and the fifty-first gets an error word.
  EXPECT_EQ(api.readBuffer(0, pattern.data(), mask.data(), 16, nullptr, nullptr), 0x02000001u);
}

TEST_F(MsglinkTest, AsynchronousReadCompletesFromTheReceiveThread) {
  static std::atomic<uint32_t> length{0};
  Bytes pattern(64, 0);
  Bytes mask(12, 0);
  // Only the first byte is compared, so any frame starting with 0xAA matches. The callback gets
  // the whole frame, 5+8 = 13 bytes.
  pattern[0] = 0xAA;
  mask[0] = 0xFF;
  ASSERT_EQ(
      api.readBuffer(
          0, pattern.data(), mask.data(), 64, [](uint8_t*, uint32_t n) { length = n; }, nullptr),
      0u);
  driver.deliver(link_, frameOf(message(1, 2, 3)));
  // deliver waits for the receive callback, so length is set by the time it returns.
  EXPECT_EQ(length.load(), 13u);
}

TEST_F(MsglinkTest, FifoOverflowGoesToTheCallbackAndStartsEmpty) {
  static std::atomic<uint32_t> held{0};
  st_hml_PublicContext config = *api.getConfig();
  config.pf_FifoFull = [](uint32_t bytes, uint32_t) { held = bytes; };
  ASSERT_EQ(api.setConfig(config), 0u);
  // 131072 noise bytes fill the FIFO exactly. The next byte, the frame's first, overflows it and
  // hands the 131072 held bytes to pf_FifoFull.
  driver.deliver(link_, Bytes(131072, 0x00));
  driver.deliver(link_, frameOf(message(1, 2, 3)));
  EXPECT_EQ(held.load(), 131072u);
  Bytes out;
  // The frame's first byte went down with the full FIFO; nothing whole is left.
  EXPECT_EQ(readNow(out, HML_ANY, 1, 2, 3), HML_TIMEOUT);
  // After the overflow the FIFO starts empty, so a fresh frame is read normally.
  driver.deliver(link_, frameOf(message(1, 2, 3)));
  EXPECT_EQ(readNow(out, HML_ANY, 1, 2, 3), 0u);
}

TEST_F(MsglinkTest, FifoOverflowWithoutCallbackFillsFifoFullTxt) {
  TempDir dir;
  const auto previous = std::filesystem::current_path();
  // FifoFull.txt is written to the current directory, so the test moves into the temp directory
  // and moves back before checking.
  std::filesystem::current_path(dir.path());
  driver.deliver(link_, Bytes(131072 + 1, 0x07));
  std::filesystem::current_path(previous);
  EXPECT_EQ(readFile(dir.file("FifoFull.txt")), std::string(131072, '\x07'));
}

TEST_F(MsglinkTest, ExtractionSelectorsAreUnique) {
  // When nothing is running, stopping reports the extraction as absent. Adding the same selector
  // twice reports it as present.
  EXPECT_EQ(api.stopExtraction(), HML_EXTRACTION_ABSENT);
  ASSERT_EQ(api.extractMsg(8, 1, 2, 3, nullptr), 0u);
  EXPECT_EQ(api.extractMsg(8, 1, 2, 3, nullptr), HML_EXTRACTION_PRESENT);
  ASSERT_EQ(api.extractMsg(8, 1, 2, 4, nullptr), 0u);
  EXPECT_EQ(api.stopExtractionOf(8, 1, 2, 4), 0u);
  EXPECT_EQ(api.stopExtractionOf(8, 1, 2, 3), 0u);  // the last one: extraction ends
  EXPECT_EQ(api.stopExtraction(), HML_EXTRACTION_ABSENT);
}

TEST_F(MsglinkTest, ExtractionLogsChosenMessages) {
  TempDir dir;
  const std::string log = dir.file("x.bin");
  driver.deliver(link_, frameOf(message(1, 2, 9, 2)));
  // The frame was stored before the extraction started, and the extraction still picks it up.
  ASSERT_EQ(api.extractMsg(10, 1, 2, 9, log.c_str()), 0u);
  // The first pass runs at once; wait for it with a deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The extraction writes on its own. The loop waits for the log to be non-empty, up to 10
  // seconds.
  while (readFile(log).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(api.stopExtraction(), 0u);
  const Bytes m = message(1, 2, 9, 2);
  // The log holds the message without the frame's head and checksum.
  EXPECT_EQ(readFile(log), std::string(m.begin(), m.end()));
}

TEST_F(MsglinkTest, SpyFileShowsBothDirections) {
  TempDir dir;
  const std::string spy = dir.file("spy.txt");
  ASSERT_EQ(api.startSpy(2, spy.c_str()), 0u);
  const Bytes m{0x02, 0x00};
  ASSERT_EQ(api.sendFrame(100, m.data(), 2), 0u);
  driver.deliver(link_, frameOf(m));
  // Mode 2 writes a file. Each sent block gets its own PC->MS line, while the echoed frame,
  // received as one block, is a single MS->PC line.
  EXPECT_EQ(readFile(spy),
            "PC->MS: AA,83,02,00,\nPC->MS: 02,00,79,\nMS->PC: AA,83,02,00,02,00,79,\n");
  // A path that cannot be opened is reported as HML_NO_MEMORY.
  EXPECT_EQ(api.startSpy(2, dir.file("no/such/folder").c_str()), HML_NO_MEMORY);
}

// A window program of the test's own that records its argument and input
// beside itself, then closes its input and says so: with `head` it takes the
// first line only, as a window closed by its user would.
std::string windowProgram(const TempDir& dir, const std::string& reader) {
  const std::string window = dir.file("window");
  // The script saves its first argument as window.port and the reader's output of its input as
  // window.lines. It then closes its input and creates window.closed.
  writeFile(window, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.port\"\n" + reader +
                        " > \"$0.lines\"\nexec 0<&-\n: > \"$0.closed\"\n");
  // owner_all makes the script executable.
  std::filesystem::permissions(window, std::filesystem::perms::owner_all);
  return window;
}

// Window mode starts the window program with the port name and sends it the
// lines that file mode writes; stopping the spy ends its input and waits for it.
TEST_F(MsglinkTest, SpyWindowShowsBothDirections) {
  TempDir dir;
  const std::string window = windowProgram(dir, "cat");
  // ScopedEnv points the spy at the script.
  ScopedEnv program("ZOR_SPY_WINDOW_PROGRAM", window);
  ScopedEnv display("QT_QPA_PLATFORM", "offscreen");
  ASSERT_EQ(api.startSpy(1, nullptr), 0u);
  const Bytes m{0x02, 0x00};
  ASSERT_EQ(api.sendFrame(100, m.data(), 2), 0u);
  driver.deliver(link_, frameOf(m));
  // stopSpy waits for the program, so both files are complete when they are read.
  api.stopSpy(0);
  EXPECT_EQ(readFile(window + ".port"), portName_);
  EXPECT_EQ(readFile(window + ".lines"),
            "PC->MS: AA,83,02,00,\nPC->MS: 02,00,79,\nMS->PC: AA,83,02,00,02,00,79,\n");
}

// A window closed by its user ends the window only: the link goes on sending
// and the spy file goes on.
TEST_F(MsglinkTest, AClosedSpyWindowLeavesTheLinkAndTheFileGoing) {
  TempDir dir;
  // head -n 1 exits after the first line and closes the pipe early.
  const std::string window = windowProgram(dir, "head -n 1");
  ScopedEnv program("ZOR_SPY_WINDOW_PROGRAM", window);
  ScopedEnv display("QT_QPA_PLATFORM", "offscreen");
  const std::string spy = dir.file("spy.txt");
  // Mode 3 writes the file and feeds the window at once.
  ASSERT_EQ(api.startSpy(3, spy.c_str()), 0u);
  const Bytes m{0x02, 0x00};
  ASSERT_EQ(api.sendFrame(100, m.data(), 2), 0u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Waits, up to 10 seconds, until the script has closed its input, so the sends below happen
  // after the window is gone.
  while (!std::filesystem::exists(window + ".closed") &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  for (int i = 0; i < 50; ++i) ASSERT_EQ(api.sendFrame(100, m.data(), 2), 0u);
  std::string expected;
  // One frame before the window closed plus 50 after gives 51 pairs of lines.
  for (int i = 0; i < 51; ++i) expected += "PC->MS: AA,83,02,00,\nPC->MS: 02,00,79,\n";
  EXPECT_EQ(readFile(spy), expected);

  api.stopSpy(0);
  EXPECT_EQ(readFile(window + ".lines"), "PC->MS: AA,83,02,00,\n");
}

// The host's last call: the loader closes every module.
class CloseMsglinkAtTheEnd : public ::testing::Environment {
 public:
  // Runs once after all tests and calls the library's Close export.
  void TearDown() override { MsglinkLibrary::instance().fn<ModuleCloseFn>("Close")(); }
};
// Registered during static initialisation. gtest takes ownership of the environment.
const auto* closeAtTheEnd = ::testing::AddGlobalTestEnvironment(new CloseMsglinkAtTheEnd);

TEST(MsglinkPorts, ListHoldsSerialPortsThenUsb) {
  TempDeviceMap map;
  // Each line gives a device name, a COM name and a path. Only COM1 and COM3 of these four lines
  // are expected in the list.
  writeFile(map.path(),
            "\\Device\\Serial0 COM1 /dev/ttyS0\n\\Device\\psdfvyr COM9 /dev/pts/9\n"
            "\\Device\\Serial2 COM3 /dev/ttyS2\n\\Device\\Odd TTY4 /dev/ttyS4\n");
  TempDir sysfs;
  // One usb1 directory under the ZOR_SYSFS tree gives the single USB entry at the end.
  std::filesystem::create_directories(sysfs.path() / "bus/usb/devices/usb1");
  ScopedEnv env("ZOR_SYSFS", sysfs.path().string());
  Msglink api;
  st_hml_ComPortEntry* entries[HML_MAX_COM_PORT_ENTRIES] = {};
  // The call returns the entry count and allocates each entry, and the caller frees them with
  // free.
  ASSERT_EQ(api.comPortList(entries), 3u);
  EXPECT_STREQ(entries[0]->a_Name, "COM1");
  EXPECT_EQ(entries[0]->v_Type, 0u);
  EXPECT_STREQ(entries[1]->a_Name, "COM3");
  EXPECT_STREQ(entries[2]->a_Name, "USB");
  EXPECT_EQ(entries[2]->v_Type, 1u);
  for (int i = 0; i < 3; ++i) std::free(entries[i]);
}

// Several threads, each on a handle of its own, send frames that the driver
// echoes and read them back: every thread gets exactly its own frames.
TEST(MsglinkThreads, SeveralHandlesAtOnce) {
  Msglink api;
  FakeLinkDriver& driver = FakeLinkDriver::instance();
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    // Each thread opens its own port, so its handle is current only on that thread.
    threads.emplace_back([&, t] {
      const std::string port = "COM" + std::to_string(90 + t);
      if (api.openComPort(hmlPortName(port), 0, 0) != 0) {
        ++failures;
        return;
      }
      // With echo on, every send comes back as a received frame on the same link.
      driver.setEcho(driver.linkOf(port), true);
      for (uint16_t n = 0; n < 200; ++n) {
        // The transmitter is the thread number and the operation the loop index, so each read
        // selects only its own thread's frames.
        const Bytes m = message(static_cast<uint16_t>(t), 2, n);
        Bytes out(64);
        if (api.sendFrame(1000, m.data(), static_cast<uint16_t>(m.size())) != 0 ||
            api.readFrame(5000, out.data(), HML_ANY, static_cast<uint16_t>(t), 2, n, nullptr) !=
                0 ||
            !std::equal(m.begin(), m.end(), out.begin()))
          ++failures;
      }
      // Closes this thread's handle, which destroys its link.
      api.close();
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
}  // namespace zor::test
