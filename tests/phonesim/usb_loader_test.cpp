// The simulated phone's USB loader as a pure protocol: frames built by the
// PC's own frame builders go in (whole, split and glued together), answers
// and records come out.
#include "usb_loader.h"

#include <gtest/gtest.h>

#include <numeric>

#include "comm/modem_answers.h"
#include "comm/modem_frames.h"

namespace zor::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Each builder gets a buffer of the largest size and returns the length it wrote, which the vector
// is trimmed to. The same pattern is used by the other frame helpers.
Bytes shortCommand(uint8_t code) {
  Bytes f(modem::kShortFrameSize);
  f.resize(modem::buildShortCommand(f.data(), code));
  return f;
}

Bytes entryHeader(uint8_t type, uint32_t size, uint32_t load = 0x1000) {
  Bytes f(modem::kEntryHeaderFrameSize);
  f.resize(modem::buildEntryHeader(f.data(), type, size, load));
  return f;
}

// The payload is placed at kPayloadOffset first, then finishDataFrame adds the sequence and the
// rest of the frame around it. kFrameOverhead leaves room for those bytes.
Bytes dataFrame(uint8_t sequence, const Bytes& payload) {
  Bytes f(payload.size() + modem::kFrameOverhead);
  std::copy(payload.begin(), payload.end(), f.begin() + modem::kPayloadOffset);
  f.resize(modem::finishDataFrame(f.data(), sequence, payload.size()));
  return f;
}

Bytes endOfImage(uint8_t count) {
  Bytes f(modem::kShortFrameSize);
  f.resize(modem::buildEndOfImage(f.data(), count));
  return f;
}

// Feeds `frame` and answers the one whole frame it makes.
UsbLoaderReply exchangeFrame(UsbLoader& loader, const Bytes& frame) {
  loader.feed(frame.data(), frame.size());
  auto whole = loader.nextFrame();
  EXPECT_TRUE(whole.has_value());
  EXPECT_FALSE(loader.nextFrame().has_value());
  return whole ? loader.handle(*whole) : UsbLoaderReply{};
}

uint8_t answerOf(UsbLoader& loader, const Bytes& frame) {
  UsbLoaderReply reply = exchangeFrame(loader, frame);
  // 0xEE stands for "no answer byte", so a reply without one fails every comparison in these
  // tests.
  return reply.answer.value_or(0xEE);
}

TEST(UsbLoaderTest, ShortCommandsAnswerAsTheLoaderDoes) {
  struct Case {
    uint8_t code;
    uint8_t answer;
  };
  // GetCom answers with the configured portByte, 0xD7 here, and GetMode answers 0xD0. End of block
  // with no entry open answers 4, and the unknown code 9 answers 3.
  const Case cases[] = {
      {modem::kCmdGetMode, 0xD0},   {modem::kCmdGetCom, 0xD7},
      {modem::kCmdSelfcheck, 0xAA}, {modem::kCmdEraseFlash, 0xAA},
      {modem::kCmdScanFlash, 0xAA}, {modem::kCmdFlashGps, 0xAA},
      {modem::kCmdEndOfBlock, 4},   {9, 3},
  };
  UsbLoaderConfig config;
  config.portByte = 0xD7;
  UsbLoader loader(config);
  for (const Case& c : cases) {
    EXPECT_EQ(answerOf(loader, shortCommand(c.code)), c.answer) << "command " << int(c.code);
  }
  // ReadFlash gets no answer byte; the reply only sets readFlash.
  UsbLoaderReply read = exchangeFrame(loader, shortCommand(modem::kCmdReadFlash));
  EXPECT_FALSE(read.answer.has_value());
  EXPECT_TRUE(read.readFlash);
}

TEST(UsbLoaderTest, FramesSplitOrGluedOrDamaged) {
  UsbLoader loader;
  const Bytes a = shortCommand(modem::kCmdSelfcheck);
  const Bytes b = entryHeader(8, 10);
  // Garbage before, a frame split in three, then two frames in one chunk.
  const Bytes garbage{0x00, 0x0C, 0x55};
  loader.feed(garbage.data(), garbage.size());
  loader.feed(a.data(), 2);
  EXPECT_FALSE(loader.nextFrame());
  loader.feed(a.data() + 2, 3);
  EXPECT_FALSE(loader.nextFrame());
  Bytes rest(a.begin() + 5, a.end());
  rest.insert(rest.end(), b.begin(), b.end());
  loader.feed(rest.data(), rest.size());
  auto first = loader.nextFrame();
  auto second = loader.nextFrame();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, a);
  EXPECT_EQ(*second, b);
  EXPECT_EQ(loader.droppedBytes(), garbage.size());

  Bytes badCrc = shortCommand(modem::kCmdSelfcheck);
  // Changing byte 4 or the final byte of a short command makes the loader answer kAnswerCheckError
  // instead of running it.
  badCrc[4] ^= 1;
  EXPECT_EQ(answerOf(loader, badCrc), modem::kAnswerCheckError);
  Bytes badEnd = shortCommand(modem::kCmdSelfcheck);
  badEnd.back() = 0;
  EXPECT_EQ(answerOf(loader, badEnd), modem::kAnswerCheckError);
}

// Byte i is i*7 + seed, wrapped to 8 bits, so each frame's content is known and can be compared.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed);
  return b;
}

TEST(UsbLoaderTest, EntryInBlocksIsRecordedAndChecked) {
  UsbLoader loader;
  // Type 8 of 256 full frames + 1 byte: the last byte needs a block of its own.
  const uint32_t size = 256 * 1024 + 1;
  ASSERT_EQ(answerOf(loader, entryHeader(8, size, 0x2000)), 0xAA);
  Bytes sent;
  for (int i = 0; i < 256; ++i) {
    const Bytes chunk = pattern(1024, static_cast<uint8_t>(i));
    sent.insert(sent.end(), chunk.begin(), chunk.end());
    ASSERT_EQ(answerOf(loader, dataFrame(static_cast<uint8_t>(i), chunk)), 0xAA) << i;
  }
  // A full block ends with end of block before anything else.
  EXPECT_EQ(answerOf(loader, dataFrame(0, {0x77})), modem::kAnswerUnexpectedFrame);
  EXPECT_EQ(answerOf(loader, entryHeader(9, 1)), modem::kAnswerUnexpectedFrame);
  EXPECT_EQ(answerOf(loader, shortCommand(modem::kCmdEndOfBlock)), 0xAA);
  // The next block restarts at sequence 0; a wrong one is refused.
  EXPECT_EQ(answerOf(loader, dataFrame(1, {0x77})), modem::kAnswerUnexpectedFrame);
  EXPECT_EQ(answerOf(loader, dataFrame(0, {0x77})), 0xAA);
  EXPECT_EQ(answerOf(loader, endOfImage(1)), modem::kAnswerUnexpectedFrame);
  EXPECT_EQ(answerOf(loader, shortCommand(modem::kCmdEndOfBlock)), 0xAA);
  sent.push_back(0x77);

  ASSERT_EQ(loader.entries().size(), 1u);
  const ReceivedModemEntry& entry = loader.entries()[0];
  EXPECT_EQ(entry.loadAddress, 0x2000u);
  EXPECT_TRUE(entry.complete());
  // Each block lists the sequence numbers it received: 0 to 255 in the first block and just 0 in
  // the second. The data is the concatenation of every payload.
  ASSERT_EQ(entry.blocks.size(), 2u);
  EXPECT_EQ(entry.blocks[0].size(), 256u);
  EXPECT_EQ(entry.blocks[0].back(), 255);
  EXPECT_EQ(entry.blocks[1], Bytes{0});
  EXPECT_EQ(entry.data, sent);

  // Count mismatch, then the right count: progress for one modem wait.
  EXPECT_EQ(answerOf(loader, endOfImage(2)), modem::kAnswerFileCountMismatch);
  UsbLoaderReply end = exchangeFrame(loader, endOfImage(1));
  EXPECT_EQ(end.answer, 0xAA);
  EXPECT_EQ(end.data, (Bytes{0x20, 0x52, 0x84}));
  EXPECT_EQ(loader.endOfImageCounts(), Bytes{1});

  // The next job on the same phone starts a new session.
  EXPECT_EQ(answerOf(loader, shortCommand(modem::kCmdGetMode)), 0xD0);
  EXPECT_EQ(loader.sessions(), 1);
  EXPECT_TRUE(loader.entries().empty());
  EXPECT_EQ(loader.commands(), Bytes{modem::kCmdGetMode});
  // An entry of size 0 needs no data frame, so end of image right after its header is accepted.
  EXPECT_EQ(answerOf(loader, entryHeader(3, 0)), 0xAA);
  EXPECT_EQ(answerOf(loader, endOfImage(1)), 0xAA);
}

TEST(UsbLoaderTest, PagedTypesTake257FramesABlock) {
  UsbLoader loader;
  // Type 5 blocks take 257 frames. The 257th frame carries sequence 256, which wraps to 0 in 8
  // bits, so the block's last recorded sequence is 0.
  ASSERT_EQ(answerOf(loader, entryHeader(5, 257 * 1024 + 1)), 0xAA);
  for (int i = 0; i < 257; ++i) {
    ASSERT_EQ(answerOf(loader, dataFrame(static_cast<uint8_t>(i), pattern(1024, 1))), 0xAA) << i;
  }
  EXPECT_EQ(answerOf(loader, dataFrame(1, {1})), modem::kAnswerUnexpectedFrame);
  EXPECT_EQ(loader.entries()[0].blocks[0].size(), 257u);
  EXPECT_EQ(loader.entries()[0].blocks[0].back(), 0);
  // A header is refused too while the 257-frame block waits for its end of block.
  EXPECT_EQ(answerOf(loader, entryHeader(2, 4)), modem::kAnswerUnexpectedFrame);
}

TEST(UsbLoaderTest, VersionAndNvRecords) {
  UsbLoaderConfig config;
  // The version bytes are 1, 2, 3 and so on, so their position in the reply can be checked.
  std::iota(config.version.begin(), config.version.end(), uint8_t{1});
  UsbLoader loader(config);

  Bytes read(modem::kShortFrameSize);
  read.resize(modem::buildReadVersion(read.data()));
  UsbLoaderReply version = exchangeFrame(loader, read);
  EXPECT_EQ(version.answer, 0xAA);
  ASSERT_EQ(version.data.size(), modem::kWriteVersionFrameSize);
  // The version reply has the size of a write-version frame, with the configured bytes starting at
  // offset 4.
  EXPECT_TRUE(std::equal(config.version.begin(), config.version.end(), version.data.begin() + 4));

  // A written version record replaces the loader's version and is logged once.
  VersionRecord record{};
  record[0] = 9;
  Bytes write(modem::kWriteVersionFrameSize);
  modem::buildWriteVersion(write.data(), record);
  EXPECT_EQ(answerOf(loader, write), 0xAA);
  EXPECT_EQ(loader.version(), record);
  ASSERT_EQ(loader.versionWrites().size(), 1u);

  const Bytes nv{1, 2, 3, 4, 5};
  Bytes writeNv(modem::kWriteNvFrameSize);
  // Five NV bytes are written at 0x82000 and read back: the reply has the size of a write-NV
  // frame, with the data at kNvDataOffset. The write is logged with its address and bytes.
  modem::buildWriteNv(writeNv.data(), 0x82000, nv);
  EXPECT_EQ(answerOf(loader, writeNv), 0xAA);
  Bytes readNv(modem::kReadNvFrameSize);
  modem::buildReadNv(readNv.data(), 0x82000, 5);
  UsbLoaderReply back = exchangeFrame(loader, readNv);
  ASSERT_EQ(back.data.size(), modem::kWriteNvFrameSize);
  EXPECT_TRUE(std::equal(nv.begin(), nv.end(), back.data.begin() + modem::kNvDataOffset));
  ASSERT_EQ(loader.nvWrites().size(), 1u);
  EXPECT_EQ(loader.nvWrites()[0].address, 0x82000u);
  EXPECT_EQ(loader.nvWrites()[0].data, nv);
}

TEST(UsbLoaderTest, Nxp5209BootRomCommandsShareTheLine) {
  UsbLoaderConfig config;
  config.nxp5209BootRom = true;
  UsbLoader loader(config);
  Bytes getMode(4);
  modem::buildBootRomCommand(getMode.data(), modem::kBootRomGetMode);
  // With the boot ROM enabled, its GetMode gets a five-byte reply. After StartIpl, which gets no
  // reply data, the loader's own short commands are answered on the same line. The boot ROM
  // command codes are kept in the order they arrived.
  EXPECT_EQ(exchangeFrame(loader, getMode).data, (Bytes{0xAA, 0x83, 0x05, 0x00, 0xD0}));
  Bytes ipl(4);
  modem::buildBootRomCommand(ipl.data(), modem::kBootRomStartIpl);
  EXPECT_TRUE(exchangeFrame(loader, ipl).data.empty());
  EXPECT_EQ(answerOf(loader, shortCommand(modem::kCmdGetMode)), 0xD0);
  EXPECT_EQ(loader.bootRomCommands(), (Bytes{5, 3}));
}

}  // namespace
}  // namespace zor::sim
