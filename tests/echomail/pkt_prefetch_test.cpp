// The packet read ahead on a thread of its own gives the toss every message
// as a reader of its own would: each field, in packet order, to the end,
// whether the toss takes them all or stops half way. (This program is also
// built with ThreadSanitizer by ./kelvo.sh test.)
#include "echomail/pkt_prefetch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "echomail/pkt_reader.h"

namespace kelvo {
namespace {

// A type 2 packet of n echomail messages, byte by byte as FTS-0001 lays it
// out; message i has i % 7 text lines (and a long one every 13th), some a
// MSGID, so that the messages differ in size and addressing.
std::string Packet(int n) {
  TPktHeader h{};
  h.OrigNode = 1;
  h.DestNode = 999;
  h.OrigNet = h.DestNet = 5020;
  h.PktVer = 2;
  h.QMOrigZone = h.QMDestZone = 2;
  std::string p(reinterpret_cast<const char*>(&h), sizeof h);
  for (int i = 0; i < n; ++i) {
    TPktMsgHeader m{};
    m.MsgType = 2;
    m.OrigNode = static_cast<uint16_t>(i);
    m.OrigNet = m.DestNet = 5020;
    m.DestNode = 999;
    std::snprintf(m.DateTime, sizeof m.DateTime, "%02d Jan 26  12:%02d:%02d", 1 + i % 28, i % 60, i % 59);
    p.append(reinterpret_cast<const char*>(&m), sizeof m);
    p += "To " + std::to_string(i) + '\0' + "From " + std::to_string(i) + '\0' + "Subject " +
         std::to_string(i) + '\0';
    p += "AREA:TEST." + std::to_string(i % 3) + "\r";
    if (i % 2) p += "\x01MSGID: 2:5020/" + std::to_string(i) + " 1234abcd\r";
    for (int l = 0; l < i % 7; ++l) p += "line " + std::to_string(l) + " of message " + std::to_string(i) + "\r";
    if (i % 13 == 0) p += std::string(3000, 'x') + "\r";
    p += "SEEN-BY: 5020/1 999\r";
    p += '\0';
  }
  p += std::string(2, '\0');
  return p;
}

std::string Fields(const TPKTReader& r) {
  std::string s = r.ToName + "|" + r.FromName + "|" + r.Subject + "|" + r.DateText + "|" + r.TimeText +
                  "|" + r.AreaTag + "|" + AddrToStr(r.MsgOrig) + "|" + AddrToStr(r.MsgDest) + "|" +
                  std::to_string(r.DupeKey.HeaderCrc) + "/" + std::to_string(r.DupeKey.BodyCrc) + "|" +
                  std::to_string(r.MsgBegin) + "-" + std::to_string(r.MsgEnd) + "|" +
                  std::string(reinterpret_cast<const char*>(&r.MsgHeader), sizeof r.MsgHeader);
  for (const std::string& line : r.Lines) s += "\n" + line;
  return s;
}

class PktPrefetchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kelvo-prefetch-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Dir = dir;
    Name = Dir + "/in.pkt";
    FILE* f = std::fopen(Name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string bytes = Packet(300);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
  }
  void TearDown() override {
    std::remove(Name.c_str());
    rmdir(Dir.c_str());
  }
  std::string Dir, Name;
};

TEST_F(PktPrefetchTest, GivesEveryMessageAsTheReaderReadsIt) {
  TPKTReader alone;
  ASSERT_TRUE(alone.OpenPacket(Name));
  std::vector<std::string> want;
  while (alone.ReadMessage()) want.push_back(Fields(alone));
  ASSERT_EQ(want.size(), 300u);

  TPKTReader reader;
  ASSERT_TRUE(reader.OpenPacket(Name));
  TPktPrefetch ahead;
  ASSERT_TRUE(ahead.Start(Name, reader, 1 << 20));
  std::vector<std::string> got;
  while (ahead.Next(reader)) got.push_back(Fields(reader));
  EXPECT_EQ(ahead.Position(), reader.PacketSize() - 2);
  ahead.Stop();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(got[i], want[i]) << i;
}

TEST_F(PktPrefetchTest, StopsHalfWayAndStartsAgain) {
  TPKTReader reader;
  ASSERT_TRUE(reader.OpenPacket(Name));
  TPktPrefetch ahead;
  // Too large for the limit: nothing starts, and the reader goes on alone.
  EXPECT_FALSE(ahead.Start(Name, reader, 1000));
  EXPECT_FALSE(ahead.Running());
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(ahead.Start(Name, reader, 1 << 20));
    for (int i = 0; i < 10 * round + 5; ++i) {
      ASSERT_TRUE(ahead.Next(reader));
      EXPECT_EQ(reader.ToName, "To " + std::to_string(i));
    }
    ahead.Stop();
  }
}

}  // namespace
}  // namespace kelvo
