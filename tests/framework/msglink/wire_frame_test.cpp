// The wire frame codec and the spy's text form, byte for byte.
#include <gtest/gtest.h>

#include "spy_text.h"
#include "wire_frame.h"

namespace zor::msglink {
namespace {

using Bytes = std::vector<uint8_t>;

// Two data bytes give a seven-byte frame: start byte AA, type byte 83, the little-endian length
// 02,00 counting the data bytes, the data 02,00, and a final byte 79 that checksumFits accepts.
TEST(WireFrame, TwoByteMessageIsTheSevenByteFrame) {
  EXPECT_EQ(encodeFrame(Bytes{0x02, 0x00}), (Bytes{0xAA, 0x83, 0x02, 0x00, 0x02, 0x00, 0x79}));
  EXPECT_TRUE(checksumFits(encodeFrame(Bytes{0x02, 0x00})));
}

// With the second argument false the top bit 0x80 of the type byte is set, and with true it is
// clear, so mode 0 gives 0x83 or 0x03 and mode 5 gives 0x82 or 0x02; typeByteWithOrder changes
// only that bit.
TEST(WireFrame, TypeByteFollowsModeAndByteOrder) {
  EXPECT_EQ(typeByteFor(0, false), 0x83);
  EXPECT_EQ(typeByteFor(0, true), 0x03);
  EXPECT_EQ(typeByteFor(5, false), 0x82);
  EXPECT_EQ(typeByteFor(5, true), 0x02);
  EXPECT_EQ(typeByteWithOrder(0x03, false), 0x83);
  EXPECT_EQ(typeByteWithOrder(0x83, true), 0x03);
}

// The last byte takes part in the check: flipping its lowest bit is enough for checksumFits to
// refuse the frame.
TEST(WireFrame, ChecksumErrorIsSeen) {
  Bytes frame = encodeFrame(Bytes{0x04, 0x00, 0x11, 0x22});
  frame.back() ^= 0x01;
  EXPECT_FALSE(checksumFits(frame));
}

// Two frames (one holding start bytes in its data) with noise around them,
// cut at every pair of boundaries: the reader always finds the same frames.
TEST(FrameReader, FramesSplitAndMergedAcrossBlocks) {
  // This data holds AA,83 and another AA inside the frame, and the reader must keep them as data
  // rather than start new frames there.
  const Bytes first = encodeFrame(Bytes{0x06, 0x00, 0xAA, 0x83, 0xAA, 0x00});
  const Bytes second = encodeFrame(Bytes{0x02, 0x00});
  // The noise bytes 00,13 before the first frame and 55 between the frames must not appear in any
  // frame the reader reports.
  Bytes stream{0x00, 0x13};
  stream.insert(stream.end(), first.begin(), first.end());
  stream.push_back(0x55);
  stream.insert(stream.end(), second.begin(), second.end());
  // Both cuts run from 0 to the stream's size inclusive, with cut1 never past cut2, so blocks may
  // be empty and the whole stream may arrive in one block; the 21-byte stream gives 253 cut pairs.
  for (size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
    for (size_t cut2 = cut1; cut2 <= stream.size(); ++cut2) {
      FrameReader reader;
      std::vector<Bytes> frames;
      reader.feed(std::span(stream).first(cut1), frames);
      reader.feed(std::span(stream).subspan(cut1, cut2 - cut1), frames);
      reader.feed(std::span(stream).subspan(cut2), frames);
      // The cut positions are streamed into the failure message so a failing split can be repeated
      // by hand.
      ASSERT_EQ(frames.size(), 2u) << cut1 << "," << cut2;
      EXPECT_EQ(frames[0], first);
      EXPECT_EQ(frames[1], second);
    }
  }
}

TEST(FrameTracker, LengthsInEitherByteOrder) {
  struct Case {
    bool bigEndian;
    uint8_t lengthBytes[2];
    uint32_t expected;
  };
  // The expected length is the data length plus 5 for start, type, two length bytes and checksum:
  // 2+5=7 in either order, 0xFFFF+5=0x10004 with no 16-bit wrap, 0+5=5, and big-endian 01,00 gives
  // 256+5=261.
  for (const Case& c : {Case{false, {0x02, 0x00}, 7}, Case{true, {0x00, 0x02}, 7},
                        Case{false, {0xFF, 0xFF}, 0x10004}, Case{false, {0x00, 0x00}, 5},
                        Case{true, {0x01, 0x00}, 261}}) {
    // The tracker is given the start byte 0xAA and the byte order in which it reads the length
    // field.
    FrameTracker tracker(0xAA, c.bigEndian);
    EXPECT_EQ(tracker.feed(0xAA), FrameTracker::Event::FrameStarted);
    tracker.feed(0x83);
    tracker.feed(c.lengthBytes[0]);
    // The length is known once the fourth byte, the second length byte, has been fed.
    EXPECT_EQ(tracker.feed(c.lengthBytes[1]), FrameTracker::Event::FrameLengthKnown);
    EXPECT_EQ(tracker.expectedBytes(), c.expected);
    // The frame ends exactly with its last byte.
    for (uint32_t n = 4; n + 1 < c.expected; ++n)
      ASSERT_EQ(tracker.feed(0), FrameTracker::Event::None);
    // The loop has fed expected-1 bytes in all, so this byte is the frame's last; it reports
    // FrameComplete and leaves the tracker outside any frame.
    EXPECT_EQ(tracker.feed(0), FrameTracker::Event::FrameComplete);
    EXPECT_FALSE(tracker.inFrame());
  }
}

// Each byte is written as two capital hex digits and a comma after the prefix; the lone AA at the
// end of the block starts no new line and goes on the second line.
TEST(SpyText, EachFrameStartsALine) {
  const Bytes block{0xAA, 0x83, 0x02, 0x00, 0x02, 0x00, 0x79, 0xAA,
                    0x83, 0x02, 0x00, 0x02, 0x00, 0x79, 0xAA};
  EXPECT_EQ(spyLines("PC->MS: ", block, 0xAA, 0x83),
            (std::vector<std::string>{"PC->MS: AA,83,02,00,02,00,79,",
                                      "PC->MS: AA,83,02,00,02,00,79,AA,"}));
}

// With no start byte anywhere, the 181 bytes are cut after 180: the first line is the 8-character
// prefix plus 180 entries of 3 characters, 548 in all, and the last byte goes on a second line
// with the same prefix.
TEST(SpyText, LongBlocksGoInPiecesOf180) {
  const Bytes block(181, 0x01);
  const auto lines = spyLines("MS->PC: ", block, 0xAA, 0x83);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 8u + 180 * 3);
  EXPECT_EQ(lines[1], "MS->PC: 01,");
}

}  // namespace
}  // namespace zor::msglink
