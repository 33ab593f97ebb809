// "kelvo-data packet" writes a packet from its readable description and
// "kelvo-data dump" shows a packet in that same form, so that the two go
// round: a dumped packet written again is the same packet.
#include <gtest/gtest.h>

#include "echomail/pkt_reader.h"
#include "support/test_env.h"

namespace kelvo::test {
namespace {

// The tests write descriptions into a temporary directory, run the tool on them and look at its
// exit status, output and packets. This description feeds the round trip: the tool makes a packet,
// TPKTReader checks its fields independently of the tool's dump, and then the dump is turned into
// a second packet that must equal the first. The other tests cover refused input and the password.
const char kDescription[] =
    "# an echomail and a netmail\n"
    "packet\n"
    "from 2:500/1\n"
    "to 2:500/10.3\n"
    "date 2026-03-05 13:04:59\n"
    "\n"
    "message\n"
    "to-name All\n"
    "from-name Sysop\n"
    "subject Hello there\n"
    "area TEST.AREA\n"
    "attr 0x0100\n"
    "text\n"
    "^AMSGID: 2:500/1 12345678\n"
    "Hello world\n"
    "..a line that begins with a dot\n"
    "SEEN-BY: 500/1 10\n"
    "^APATH: 500/1\n"
    ".\n"
    "message\n"
    "to-name Jane\n"
    "from-name Joe\n"
    "subject Private\n"
    "dest 1:100/5\n"
    "date 01 Jan 26  00:00:01\n"
    "text\n"
    "^AINTL 1:100/5 2:500/1\n"
    "Hi\n"
    ".\n";

class PacketToolTest : public ::testing::Test {
 protected:
  // Returns the tool's exit status, with its output in out. The arguments reach the shell
  // unquoted, so a path with a blank in it would be split.
  int Tool(const std::string& args, std::string* out) {
    return RunShell(BinDir() + "kelvo-data " + args, out);
  }
  TempDir dir;
};

TEST_F(PacketToolTest, WritesWhatTheDescriptionSaysAndDumpsItBackTheSame) {
  WriteFileBytes(dir / "desc.txt", kDescription);
  std::string out;
  // The / binds tighter than the +, so each file name is joined to the directory first; the blank
  // inside "desc.txt " is what separates the two arguments.
  ASSERT_EQ(Tool("packet " + dir / "desc.txt " + dir / "a.pkt", &out), 0) << out;

  TPKTReader r;
  ASSERT_TRUE(r.OpenPacket(dir / "a.pkt"));
  EXPECT_EQ(r.PktDest, (TNetAddress{2, 500, 10, 3}));
  ASSERT_TRUE(r.ReadMessage());
  EXPECT_EQ(r.AreaTag, "TEST.AREA");
  EXPECT_EQ(r.Subject, "Hello there");
  EXPECT_EQ(r.MsgHeader.Attribute, 0x0100);
  // The description's "^A" stands for the single byte 01.
  EXPECT_EQ(r.Lines[0], "\x01MSGID: 2:500/1 12345678");
  // A lone dot ends a text, so a line that begins with a dot is written with two, and one is taken
  // off again.
  EXPECT_EQ(r.Lines[2], ".a line that begins with a dot");
  ASSERT_TRUE(r.ReadMessage());
  // The second message has no area line, which is what makes it netmail.
  EXPECT_EQ(r.AreaTag, "NETMAIL");
  // The message's own dest line wins over the packet's destination, 2:500/10.3.
  EXPECT_EQ(r.MsgDest, (TNetAddress{1, 100, 5, 0}));
  EXPECT_EQ(r.DateText, "01/01/26");
  EXPECT_FALSE(r.ReadMessage());
  r.ClosePacket();

  ASSERT_EQ(Tool("dump " + dir / "a.pkt", &out), 0) << out;
  EXPECT_NE(out.find("subject Hello there\n"), std::string::npos) << out;
  WriteFileBytes(dir / "again.txt", out);
  ASSERT_EQ(Tool("packet " + dir / "again.txt " + dir / "b.pkt", &out), 0) << out;
  // Comparing bytes also covers what the reader checks above pass over, such as the packet's date.
  EXPECT_EQ(ReadFileBytes(dir / "a.pkt"), ReadFileBytes(dir / "b.pkt"));

  // An existing packet is never replaced.
  EXPECT_NE(Tool("packet " + dir / "desc.txt " + dir / "a.pkt", &out), 0);
}

TEST_F(PacketToolTest, RefusesABadDescriptionByLine) {
  // The address on the second line lacks its "/node" part, and the error has to name that line.
  WriteFileBytes(dir / "bad.txt", "packet\nfrom 2:500\nto 2:500/10\n");
  std::string out;
  EXPECT_EQ(Tool("packet " + dir / "bad.txt " + dir / "x.pkt", &out), 1);
  EXPECT_NE(out.find("line 2: bad address 2:500"), std::string::npos) << out;
  // The text is never ended by a lone dot, so the file runs out inside the message.
  WriteFileBytes(dir / "open.txt", "packet\nfrom 2:500/1\nto 2:500/10\nmessage\ntext\nno end\n");
  EXPECT_EQ(Tool("packet " + dir / "open.txt " + dir / "x.pkt", &out), 1);
  EXPECT_NE(out.find("no closing"), std::string::npos) << out;
  EXPECT_FALSE(ReadFileBytes(dir / "x.pkt").size());
}

TEST_F(PacketToolTest, DumpHidesThePasswordAndRefusesWhatIsNoPacket) {
  WriteFileBytes(dir / "desc.txt", "packet\nfrom 2:500/1\nto 2:500/10\npassword SECRET\n");
  std::string out;
  ASSERT_EQ(Tool("packet " + dir / "desc.txt " + dir / "p.pkt", &out), 0) << out;
  ASSERT_EQ(Tool("dump " + dir / "p.pkt", &out), 0) << out;
  EXPECT_EQ(out.find("SECRET"), std::string::npos) << out;
  EXPECT_NE(out.find("password set (6 characters"), std::string::npos) << out;
  // These nine bytes cannot hold even the fixed header that starts a packet.
  WriteFileBytes(dir / "short.pkt", "too short");
  EXPECT_EQ(Tool("dump " + dir / "short.pkt", &out), 1);
  EXPECT_NE(out.find("is no packet"), std::string::npos) << out;
}

}  // namespace
}  // namespace kelvo::test
