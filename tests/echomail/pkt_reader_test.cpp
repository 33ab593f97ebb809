#include "echomail/pkt_reader.h"

#include <gtest/gtest.h>

#include <random>

#include "common/jam_crc.h"
#include "pkt_fixture.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::FixtureHeader;
using test::FixtureMsg;
using test::PacketBytes;

class PktReaderTest : public ::testing::Test {
 protected:
  // Writes the bytes as a packet and opens it.
  bool Open(const std::string& bytes) {
    test::WriteFileBytes(Name(), bytes);
    return reader.OpenPacket(Name());
  }
  std::string Name() const { return dir / "test.pkt"; }
  // Every message of the open packet, as its lines.
  std::vector<std::vector<std::string>> ReadAll() {
    std::vector<std::vector<std::string>> all;
    while (reader.ReadMessage()) all.push_back(reader.Lines);
    return all;
  }

  test::TempDir dir;
  TPKTReader reader;
};

TEST_F(PktReaderTest, HeaderAddressesPasswordAndPoints) {
  TPktHeader h = FixtureHeader();
  h.QMOrigZone = 0;  // the type 2+ zone stands in for a missing one
  h.OrigZone = 3;
  h.OrigPoint = 7;
  h.DestPoint = 9;
  std::memcpy(h.Password, "12345678", 8);  // eight characters, no NUL
  ASSERT_TRUE(Open(PacketBytes({}, h)));
  EXPECT_EQ(reader.PktOrig, (TNetAddress{3, 500, 1, 7}));
  EXPECT_EQ(reader.PktDest, (TNetAddress{2, 500, 10, 9}));
  EXPECT_EQ(reader.PktPass, "12345678");
  EXPECT_EQ(reader.PktHeader.QMOrigZone, 3);
  EXPECT_FALSE(reader.ReadMessage());

  h.CapWordCopy = 0;  // not type 2+: points are not trusted
  ASSERT_TRUE(Open(PacketBytes({}, h)));
  EXPECT_EQ(reader.PktOrig.Point, 0);
  EXPECT_EQ(reader.PktDest.Point, 0);
}

// A point's packet in the form of FSC-0048 (net -1, the real net in AuxNet)
// and the forms around it, each header put together byte by byte.
TEST_F(PktReaderTest, PointPacketsInEitherTypeTwoPlusForm) {
  test::RawHeader fsc48;
  fsc48.OrigZone = fsc48.DestZone = 2;
  fsc48.OrigNet = 0xFFFF;
  fsc48.AuxNet = 500;
  fsc48.OrigNode = 2;
  fsc48.OrigPoint = 9;
  fsc48.DestNet = 500;
  fsc48.DestNode = 10;
  test::RawHeader fsc39 = fsc48;  // the real net in its place; AuxNet means nothing
  fsc39.OrigNet = 500;
  fsc39.AuxNet = 123;
  test::RawHeader no_point = fsc48;  // net -1 of no point: no boss to take the net of
  no_point.OrigPoint = 0;
  test::RawHeader type2 = fsc48;  // no capability word: nothing past the password counts
  type2.TypeTwoPlus = false;
  struct Case {
    const char* what;
    test::RawHeader header;
    TNetAddress orig;
  } cases[] = {
      {"FSC-0048", fsc48, {2, 500, 2, 9}},
      {"FSC-0039", fsc39, {2, 500, 2, 9}},
      {"net -1 of a node", no_point, {2, 0xFFFF, 2, 0}},
      {"type 2", type2, {0, 0xFFFF, 2, 0}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Open(test::RawHeaderBytes(c.header) + std::string(2, '\0'))) << c.what;
    EXPECT_EQ(reader.PktOrig, c.orig) << c.what;
  }
  // A packer that knows more types than 2+ sets more bits of the capability
  // word (0x0003, its copy 0x0300): bit 0 still makes the packet type 2+. A
  // copy that is not the word byte-swapped makes it none.
  std::string more = test::RawHeaderBytes(fsc48);
  more[41] = 0x03;
  more[44] = 0x03;
  ASSERT_TRUE(Open(more + std::string(2, '\0')));
  EXPECT_EQ(reader.PktOrig, (TNetAddress{2, 500, 2, 9}));
  more[41] = 0x01;
  ASSERT_TRUE(Open(more + std::string(2, '\0')));
  EXPECT_EQ(reader.PktOrig, (TNetAddress{2, 0xFFFF, 2, 0}));
}

TEST_F(PktReaderTest, RefusesWhatIsNoPacket) {
  std::string bytes = PacketBytes({});
  EXPECT_FALSE(Open(bytes.substr(0, 57)));
  EXPECT_FALSE(reader.IsOpen);
  TPktHeader h = FixtureHeader();
  h.PktVer = 3;
  EXPECT_FALSE(Open(PacketBytes({}, h)));
  EXPECT_FALSE(reader.ReadMessage());
  EXPECT_FALSE(reader.OpenPacket(dir / "missing.pkt"));
}

TEST_F(PktReaderTest, MessageFieldsDateAndAreaTag) {
  FixtureMsg echo;
  echo.to = std::string(60, 'T');
  echo.subject = "Subject";
  echo.text = "AREA: test \r\x01MSGID: 2:500/1 1234abcd\rHello world\r";
  FixtureMsg net;
  net.header = test::FixtureMsgHeader("05 Xyz 26  01:02:03");
  net.text = "First line\rSecond";
  ASSERT_TRUE(Open(PacketBytes({echo, net})));

  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.ToName, std::string(50, 'T'));
  EXPECT_EQ(reader.FromName, "Sysop");
  EXPECT_EQ(reader.Subject, "Subject");
  EXPECT_EQ(reader.DateText, "03/05/26");
  EXPECT_EQ(reader.TimeText, "13:04");
  EXPECT_EQ(reader.AreaTag, "TEST");
  EXPECT_EQ(reader.Lines, (std::vector<std::string>{"\x01MSGID: 2:500/1 1234abcd", "Hello world"}));
  EXPECT_EQ(reader.MsgOrig, (TNetAddress{2, 500, 1, 0}));

  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.AreaTag, "NETMAIL");
  EXPECT_EQ(reader.DateText, "XYZ/05/26");
  EXPECT_EQ(reader.TimeText, "01:02");
  EXPECT_EQ(reader.Lines, (std::vector<std::string>{"First line", "Second"}));
  EXPECT_FALSE(reader.ReadMessage());
}

TEST_F(PktReaderTest, ShortDatesAndKludgesReadAsPascalCopyWould) {
  struct Case {
    const char* date;
    const char* date_text;
    const char* time_text;
  } cases[] = {
      {"", "//", ""},
      {"05 Mar", "03/05/", ""},
      {"05 Mar 26  13", "03/05/26", "13"},
      {"xxxxxxxxxxxxxxxxxxxxxxxxx", "XXX/xx/xx", "xxxxx"},  // 20 bytes, no NUL
  };
  for (const Case& c : cases) {
    FixtureMsg m;
    std::memset(m.header.DateTime, 0, sizeof m.header.DateTime);
    std::memcpy(m.header.DateTime, c.date, std::min(std::strlen(c.date), sizeof m.header.DateTime));
    m.text = "\x01INT\r\x01\r\x01TOPT\r\x01MSGID:\r";  // kludges cut short
    ASSERT_TRUE(Open(PacketBytes({m})));
    ASSERT_TRUE(reader.ReadMessage()) << c.date;
    EXPECT_EQ(reader.DateText, c.date_text) << c.date;
    EXPECT_EQ(reader.TimeText, c.time_text) << c.date;
    EXPECT_EQ(reader.LineCount(), 4);
    EXPECT_EQ(reader.MsgDest, (TNetAddress{2, 500, 10, 0}));
  }
}

// "Привет, Настя!" in CP866: the "Н" is byte 0x8D, once the soft CR.
const char kCp866Greeting[] = "\x8f\xe0\xa8\xa2\xa5\xe2, \x8d\xa0\xe1\xe2\xef!";

// Lines come whole, however long; a line ends at CR, at CR LF (one end) or
// at a lone LF; every other byte 1-255 is kept.
TEST_F(PktReaderTest, LinesAreWholeAndKeepEveryByte) {
  std::string bytes;
  for (int c = 1; c < 256; ++c)
    if (c != '\r' && c != '\n') bytes.push_back(static_cast<char>(c));
  std::string seen_by = "SEEN-BY:";
  for (int i = 0; i < 40; ++i) seen_by += " " + std::to_string(100 + i) + "/" + std::to_string(i);
  const std::string msgid = "\x01MSGID: <" + std::string(120, 'g') + "@gate.example.org> 4f3a2b1c";
  const std::string url = "see https://example.org/" + std::string(1900, 'u') + " today";
  const std::string with_blank = std::string(69, 'a') + " " + std::string(30, 'b');
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string(100, 'x') + "\r" + with_blank + "\r", {std::string(100, 'x'), with_blank}},
      {msgid + "\r" + url + "\r" + seen_by + "\r", {msgid, url, seen_by}},
      {std::string(kCp866Greeting) + "\r" + bytes + "\r", {kCp866Greeting, bytes}},
      {"one\r\ntwo\nthree\r\r\nfour\n\r", {"one", "two", "three", "", "four", ""}},
      {"\n\nlast", {"", "", "last"}},
  };
  for (const Case& c : cases) {
    FixtureMsg m;
    m.text = c.text;
    ASSERT_TRUE(Open(PacketBytes({m})));
    ASSERT_TRUE(reader.ReadMessage());
    EXPECT_EQ(reader.Lines, c.lines) << c.text.substr(0, 40);
  }
}

// Packets whose lines end in LF alone, or in CR LF: the area line ends
// where it should, so the tag is the tag.
TEST_F(PktReaderTest, LfAndCrLfPacketsHaveTheirAreaTags) {
  for (const char* end : {"\n", "\r\n"}) {
    FixtureMsg m;
    m.text = std::string("AREA:LINUX") + end + "first" + end + "\x01PATH: 500/1" + end;
    ASSERT_TRUE(Open(PacketBytes({m})));
    ASSERT_TRUE(reader.ReadMessage());
    EXPECT_EQ(reader.AreaTag, "LINUX");
    EXPECT_EQ(reader.Lines, (std::vector<std::string>{"first", "\x01PATH: 500/1"}));
  }
}

TEST_F(PktReaderTest, NetmailAddressingInEitherOrder) {
  // The message header of each case comes from 2:600/8 and goes to
  // 2:600/7; the packet from 2:500/1 to 2:500/10.
  struct Case {
    const char* text;
    TNetAddress orig, dest;
  } cases[] = {
      {"\x01INTL 1:100/5 2:500/1\r\x01TOPT 3\r", {2, 500, 1, 0}, {1, 100, 5, 3}},
      {"\x01TOPT 3\r\x01INTL 1:100/5 2:500/1\r", {2, 500, 1, 0}, {1, 100, 5, 3}},
      // INTL gives the origin whatever the MSGID says; FMPT its point.
      {"\x01MSGID: 2:501/2.9 abcd\r\x01INTL 1:100/5 2:500/1\r\x01" "FMPT 4\r", {2, 500, 1, 4}, {1, 100, 5, 0}},
      // Without INTL: the header's net/node in the packet's zone, the
      // origin that of the MSGID when there is one.
      {"\x01" "FMPT 4\r\x01MSGID: 2:500/1 abcd\r", {2, 500, 1, 4}, {2, 600, 7, 0}},
      {"\x01MSGID: 2:501/2.9 abcd\r\x01" "FMPT 4\r", {2, 501, 2, 4}, {2, 600, 7, 0}},
      {"Just text\r\x01TOPT 2\r", {2, 600, 8, 0}, {2, 600, 7, 2}},
      // A point that is no 16-bit number, and an address that does not
      // parse, are as good as none.
      {"\x01TOPT 70000\r\x01INTL garbage 2:500/1\r", {2, 500, 1, 0}, {2, 600, 7, 0}},
  };
  for (const Case& c : cases) {
    FixtureMsg m;
    m.text = c.text;
    m.header.OrigNet = m.header.DestNet = 600;
    m.header.OrigNode = 8;
    m.header.DestNode = 7;
    ASSERT_TRUE(Open(PacketBytes({m})));
    ASSERT_TRUE(reader.ReadMessage());
    EXPECT_EQ(reader.MsgOrig, c.orig) << c.text;
    EXPECT_EQ(reader.MsgDest, c.dest) << c.text;
  }
  // Echomail comes from its MSGID (else the packet's sender) and goes to
  // the packet's destination, whatever its message header says.
  FixtureMsg echo;
  echo.header.OrigNet = echo.header.DestNet = 600;
  echo.text = "AREA:TEST\r\x01MSGID: 2:501/2.9 abcd\rText\r";
  FixtureMsg plain = echo;
  plain.text = "AREA:TEST\rText\r";
  ASSERT_TRUE(Open(PacketBytes({echo, plain})));
  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.MsgOrig, (TNetAddress{2, 501, 2, 9}));
  EXPECT_EQ(reader.MsgDest, (TNetAddress{2, 500, 10, 0}));
  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.MsgOrig, (TNetAddress{2, 500, 1, 0}));
}

TEST_F(PktReaderTest, DupeKeyIgnoresSeenByPathAndKludges) {
  FixtureMsg a;
  a.text = "AREA:TEST\r\x01MSGID: 2:500/1 1\rBody one\rBody two\rSEEN-BY: 500/1\r\x01PATH: 500/1\r";
  FixtureMsg b = a;
  b.text = "AREA:TEST\r\x01MSGID: 2:500/1 1\rBody one\rBody two\rSEEN-BY: 500/1 10 20\r\x01PATH: 500/1 10\r";
  FixtureMsg c = a;
  c.subject = "Other";
  ASSERT_TRUE(Open(PacketBytes({a, b, c})));
  ASSERT_TRUE(reader.ReadMessage());
  TDupeKey ka = reader.DupeKey;
  EXPECT_EQ(ka.HeaderCrc, JamCrc("03/05/2613:04TESTSysopAllHello"));
  EXPECT_EQ(ka.BodyCrc, JamCrc("Body oneBody two"));
  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.DupeKey, ka);
  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_NE(reader.DupeKey.HeaderCrc, ka.HeaderCrc);
  EXPECT_EQ(reader.DupeKey.BodyCrc, ka.BodyCrc);
}

// A message keeps all its lines, however many: more than the 10000 that an
// old limit kept, empty ones among them, and one line as long as 10001 lines
// of 79; the next message is read from where the text ended.
TEST_F(PktReaderTest, KeepsEveryLineOfALongMessageAndFindsTheNextMessage) {
  FixtureMsg big;
  for (int i = 0; i < 25000; ++i) big.text += i % 7 == 0 ? "\r" : "line " + std::to_string(i) + "\r";
  FixtureMsg wide;
  wide.text = std::string(79 * 10001, 'w') + "\r";
  FixtureMsg after;
  after.text = "after\r";
  ASSERT_TRUE(Open(PacketBytes({big, wide, after})));
  ASSERT_TRUE(reader.ReadMessage());
  ASSERT_EQ(reader.LineCount(), 25000);
  EXPECT_EQ(reader.Lines[10000], "line 10000");
  EXPECT_EQ(reader.Lines[24997], "");
  EXPECT_EQ(reader.Lines.back(), "line 24999");
  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.Lines, std::vector<std::string>{std::string(79 * 10001, 'w')});
  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.Lines, std::vector<std::string>{"after"});
  // The long message again, read after others: the lines kept for reuse
  // from it take nothing from its text.
  ASSERT_TRUE(Open(PacketBytes({after, big})));
  ASSERT_TRUE(reader.ReadMessage());
  ASSERT_TRUE(reader.ReadMessage());
  ASSERT_EQ(reader.LineCount(), 25000);
  EXPECT_EQ(reader.Lines.back(), "line 24999");
}

TEST_F(PktReaderTest, AreaIsDecidedForEveryMessage) {
  // Messages without any CR: the second must not inherit the first's area.
  FixtureMsg echo;
  echo.text = "AREA:ONE";
  FixtureMsg net;
  net.text = "no line end";
  ASSERT_TRUE(Open(PacketBytes({echo, net})));
  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.AreaTag, "ONE");
  EXPECT_TRUE(reader.Lines.empty());
  ASSERT_TRUE(reader.ReadMessage());
  EXPECT_EQ(reader.AreaTag, "NETMAIL");
  EXPECT_EQ(reader.Lines, std::vector<std::string>{"no line end"});
}

TEST_F(PktReaderTest, EndsAtTheEndMarkerAndAtTheEndOfTheData) {
  FixtureMsg one;
  one.text = "AREA:A\rone\r";
  FixtureMsg two;
  two.text = "AREA:B\rtwo\r";
  std::string full = PacketBytes({one, two});
  // Bytes after the end marker are not messages.
  ASSERT_TRUE(Open(full + test::MessageBytes(one)));
  EXPECT_EQ(ReadAll().size(), 2u);

  // Cut anywhere: never more than what is there, earlier messages intact.
  size_t first_end = sizeof(TPktHeader) + test::MessageBytes(one).size();
  for (size_t len = sizeof(TPktHeader); len <= full.size(); ++len) {
    ASSERT_TRUE(Open(full.substr(0, len)));
    auto all = ReadAll();
    ASSERT_LE(all.size(), 2u);
    if (len >= first_end) {
      ASSERT_GE(all.size(), 1u) << len;
      EXPECT_EQ(all[0], std::vector<std::string>{"one"}) << len;
    }
  }
}

TEST_F(PktReaderTest, SurvivesRandomBytes) {
  std::mt19937 rng(7);
  std::string head = PacketBytes({}).substr(0, sizeof(TPktHeader));
  const char alphabet[] = {0, 0, 1, '\r', '\n', '\x8d', ' ', 'A', 'R', 'E', ':', 'x'};
  for (int round = 0; round < 200; ++round) {
    std::string bytes = head;
    size_t len = rng() % 3000;
    for (size_t i = 0; i < len; ++i)
      bytes.push_back(rng() % 2 ? alphabet[rng() % sizeof alphabet] : static_cast<char>(rng()));
    ASSERT_TRUE(Open(bytes));
    int messages = 0;
    while (reader.ReadMessage()) {
      ++messages;
      ASSERT_LE(static_cast<size_t>(reader.LineCount()), bytes.size());
      for (const std::string& line : reader.Lines)
        ASSERT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
      ASSERT_LE(reader.ToName.size(), kPktToNameMax);
      ASSERT_LE(reader.Subject.size(), kPktSubjectMax);
      ASSERT_LE(reader.AreaTag.size(), kPktAreaTagMax);
    }
    EXPECT_LE(reader.PacketPosition(), static_cast<int64_t>(bytes.size()));
    ASSERT_LE(messages, static_cast<int>(len / sizeof(TPktMsgHeader)) + 1);
  }
}

TEST(PktReaderLines, AddLineCutsAndStopsAtTheLimit) {
  TPKTReader reply;
  reply.AddLine(std::string(100, 'a'));
  EXPECT_EQ(reply.Lines[0].size(), 79u);
  for (int i = 0; i < 10010; ++i) reply.AddLine("x");
  EXPECT_EQ(reply.LineCount(), 10000);
  reply.ClearLines();
  EXPECT_EQ(reply.LineCount(), 0);
}

}  // namespace
}  // namespace kelvo
