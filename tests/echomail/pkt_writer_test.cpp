/*
 * Checks the bytes of packet headers and message bodies, and that a packet file stays readable
 * when a write is refused, fails or is cut off. Headers come from MakePktHeader and
 * MakePktMsgHeader; a TPktWriter takes them through Create or OpenAppend, then WriteMessage, then
 * Finish, and TPKTReader reads the file back. Disk faults come from a FaultEnv installed before
 * the writer opens its file, either for a scope or in a forked child.
 */
#include "echomail/pkt_writer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/paths.h"
#include "echomail/pkt_reader.h"
#include "support/fault_env.h"
#include "pkt_fixture.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

// Months count from 1 here, so 12 is December and must come out as 11 in the packet header but as
// "Dec" in a message date.
const TDateTimeRec kWhen{2026, 12, 15, 4, 12, 9};

TEST(PktWriterTest, HeadersAsThisSystemStartsThem) {
  TPktHeader h = MakePktHeader({2, 500, 1, 3}, {2, 500, 10, 7}, "TOOLONGPASSWORD", kWhen);
  EXPECT_EQ(h.OrigZone, 2);
  EXPECT_EQ(h.QMOrigZone, 2);
  EXPECT_EQ(h.OrigPoint, 3);
  EXPECT_EQ(h.DestPoint, 7);
  EXPECT_EQ(h.Month, 11);  // months count from 0
  EXPECT_EQ(h.PktVer, 2);
  EXPECT_EQ(h.CapWord, 0x0001);
  // The copy holds the same word with its two bytes swapped: 0x0001 becomes 0x0100.
  EXPECT_EQ(h.CapWordCopy, 0x0100);
  EXPECT_EQ(h.ProdCodeLo, 0xFE);
  // A password that fills all 8 bytes leaves no NUL among them, so the length is given; the 15
  // characters are cut to the first 8.
  EXPECT_EQ(std::string(h.Password, 8), "TOOLONGP");
  TPktMsgHeader m = MakePktMsgHeader({2, 500, 1, 0}, {2, 500, 10, 0}, 0x0101, kWhen);
  // The text is 19 characters with two spaces before the time, and its NUL makes 20.
  EXPECT_EQ(std::string(m.DateTime, 20), std::string("15 Dec 26  04:12:09") + '\0');
  EXPECT_EQ(m.MsgType, 2);
  EXPECT_EQ(m.Attribute, 0x0101);
}

TEST(PktWriterTest, MessageDatesAreThoseOfTheMask) {
  uint32_t x = 3;
  auto next = [&x](uint32_t n) {
    x = x * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so they are shifted out. The fixed
    // seed gives the same dates on every run, which makes a failure repeatable.
    return static_cast<uint16_t>((x >> 8) % n);
  };
  std::vector<TDateTimeRec> dates = {{2026, 12, 15, 4, 12, 9}, {999, 1, 1, 0, 0, 0},
                                     {10000, 6, 6, 6, 6, 6},  {2026, 0, 5, 1, 2, 3},
                                     {2026, 13, 5, 1, 2, 3},  {2000, 2, 100, 99, 100, 0},
                                     {1000, 1, 0, 0, 0, 0},   {9999, 12, 99, 99, 99, 99}};
  // Years run from 900 to 10199, months from 0 to 14 and the other fields from 0 to 109, so values
  // too short, too long or outside the calendar turn up as well. Braced initialisers are evaluated
  // left to right, so the draws reach the fields in a fixed order.
  for (int i = 0; i < 2000; ++i)
    dates.push_back({static_cast<uint16_t>(900 + next(9300)), next(15), next(110), next(110),
                     next(110), next(110)});
  for (const TDateTimeRec& dt : dates)
    ASSERT_EQ(FormatPktDate(dt), FormatDate(dt, "DD NNN YY  HH:II:SS"))
        << dt.Year << "-" << dt.Month << "-" << dt.Day << " " << dt.Hour << ":" << dt.Min << ":" << dt.Sec;
}

TEST(PktWriterTest, WrittenPacketsReadBackAndAppend) {
  test::TempDir dir;
  std::string name = dir / "a.pkt";
  TPktHeader h = MakePktHeader({2, 500, 1, 0}, {2, 500, 10, 0}, "PW", kWhen);
  TPktMsgHeader m = MakePktMsgHeader({2, 500, 1, 0}, {2, 500, 10, 0}, 0, kWhen);
  // The length of 10 keeps the text behind the NUL in the string; the reader must then get
  // "nulinside", as a NUL inside a body would end it early.
  std::vector<std::string> lines = {"AREA:TEST", "Hello", std::string("nul\0inside", 10)};
  {
    TPktWriter w;
    ASSERT_TRUE(w.Create(name, h));
    ASSERT_TRUE(w.WriteMessage(m, "All", "Me", "Subj", lines));
    ASSERT_TRUE(w.Finish());
    EXPECT_FALSE(w.Create(name, h));  // an existing file is never replaced
  }
  {
    TPktWriter w;
    ASSERT_TRUE(w.OpenAppend(name));
    ASSERT_TRUE(w.WriteMessage(m, "Bob", "Me", "Two", {}, "\x01Via trailer"));
    ASSERT_TRUE(w.Finish());
  }
  TPKTReader r;
  ASSERT_TRUE(r.OpenPacket(name));
  EXPECT_EQ(r.PktPass, "PW");
  ASSERT_TRUE(r.ReadMessage());
  // The AREA line is taken out of the text, so only two of the three written lines remain in
  // Lines.
  EXPECT_EQ(r.AreaTag, "TEST");
  EXPECT_EQ(r.Lines, (std::vector<std::string>{"Hello", "nulinside"}));
  EXPECT_EQ(r.DateText, "12/15/26");
  ASSERT_TRUE(r.ReadMessage());
  EXPECT_EQ(r.ToName, "Bob");
  EXPECT_EQ(r.Lines, std::vector<std::string>{"\x01Via trailer"});
  EXPECT_FALSE(r.ReadMessage());
  std::string bytes = test::ReadFileBytes(name);
  // One NUL ends the last body and two more end the packet, so the append has put a new end mark
  // behind its message.
  EXPECT_EQ(bytes.substr(bytes.size() - 3), std::string(3, '\0'));
}

// The names and the subject keep within FTS-0001's fields (36 and 72
// bytes with their NULs), which strict readers hold packets to; the lines
// go as they are, however long.
TEST(PktWriterTest, NamesAndSubjectKeepTheirFieldLengths) {
  // One byte of each field goes to the NUL: 45 and 36 characters are cut to 35, and the subject's
  // 77 bytes to 71, the 0x8D being the last one kept.
  const std::string to(45, 't'), from(36, 'f'), subject = std::string(70, 's') + "\x8d" + "ubject";
  const std::string line(2000, 'l');
  std::string body;
  TPktWriter::PackBody(to, from, subject, std::vector<std::string>{line}, {}, &body);
  EXPECT_EQ(body, std::string(35, 't') + '\0' + std::string(35, 'f') + '\0' + std::string(70, 's') +
                      "\x8d" + '\0' + line + "\r" + '\0');
  // Shorter ones, with a NUL left out, are as they are.
  body.clear();
  TPktWriter::PackBody(std::string("Jo\0e", 4), "Ann", "Hi", {}, {}, &body);
  // With neither lines nor trailer the text is empty, and its own NUL directly follows the one of
  // the subject.
  EXPECT_EQ(body, std::string("Joe\0Ann\0Hi\0\0", 12));
}

TEST(PktWriterTest, AppendRefusesWhatDoesNotEndLikeAPacket) {
  test::TempDir dir;
  std::string whole = test::PacketBytes({});
  const std::string cases[] = {
      "",
      whole.substr(0, 59),
      whole.substr(0, 58) + "\x01\x00",
      whole + "junk",
  };
  for (const std::string& bytes : cases) {
    std::string name = dir / "x.out";
    test::WriteFileBytes(name, bytes);
    TPktWriter w;
    EXPECT_FALSE(w.OpenAppend(name)) << bytes.size();
    // A refusal must come before anything is written or truncated.
    EXPECT_EQ(test::ReadFileBytes(name), bytes);
  }
}

TEST(PktWriterTest, FinishReportsAFailedWrite) {
  test::TempDir dir;
  FaultEnv disk;
  disk.FailWritesAfterBytes(100, kIoDiskWrite, "full.pkt");
  test::ScopedEnv use(&disk);
  TPktWriter w(256);
  // The 58-byte header stays below the 100-byte limit, so Create succeeds. The 20 lines of 70
  // characters and a CR make 1420 bytes, which cannot fit.
  bool created = static_cast<bool>(w.Create(dir / "full.pkt", MakePktHeader({2, 1, 1, 0}, {2, 1, 2, 0}, "", kWhen)));
  TPktMsgHeader m = MakePktMsgHeader({2, 1, 1, 0}, {2, 1, 2, 0}, 0, kWhen);
  std::vector<std::string> lines(20, std::string(70, 'x'));
  (void)w.WriteMessage(m, "a", "b", "c", lines);  // Finish must tell of it too
  bool finished = static_cast<bool>(w.Finish());
  EXPECT_TRUE(created);
  EXPECT_FALSE(finished);
}

}  // namespace
}  // namespace kelvo

namespace kelvo {
namespace {

// An unreadable packet gives an empty list, which matches neither state the test below accepts.
std::vector<std::string> Subjects(const std::string& name) {
  std::vector<std::string> out;
  TPKTReader r;
  if (!r.OpenPacket(name)) return out;
  // The subject and the count of its lines: a message cut short shows.
  while (r.ReadMessage()) out.push_back(r.Subject + "/" + std::to_string(r.Lines.size()));
  return out;
}

// An append killed after each of its changes in turn: the packet reads as
// it was or with the new message, never cut short; and a packet with what
// such a stop leaves behind its end is not appended to again.
TEST(PktWriterTest, AnAppendStoppedAnywhereLeavesThePacketAsItWasOrWhole) {
  test::TempDir dir;
  std::string name = dir / "a.out";
  TPktHeader h = MakePktHeader({2, 500, 1, 0}, {2, 500, 10, 0}, "", kWhen);
  TPktMsgHeader m = MakePktMsgHeader({2, 500, 1, 0}, {2, 500, 10, 0}, 0, kWhen);
  {
    TPktWriter w;
    ASSERT_TRUE(w.Create(name, h));
    ASSERT_TRUE(w.WriteMessage(m, "All", "Me", "One", std::vector<std::string>{"Hello"}));
    ASSERT_TRUE(w.Finish());
  }
  const std::string before = test::ReadFileBytes(name);
  bool finished = false;
  for (int64_t n = 0; !finished; ++n) {
    SCOPED_TRACE("stopped after " + std::to_string(n) + " changes");
    test::WriteFileBytes(name, before);
    // The kill must take only a child, so that the parent can look at the file afterwards. The
    // faults are set up after the fork, and the parent's own rewriting of the packet is not
    // counted.
    pid_t pid = fork();
    if (pid == 0) {
      FaultEnv faults;
      faults.KillAfterChanges(n);
      SetEnv(&faults);
      TPktWriter w(64);
      if (w.OpenAppend(name) &&
          w.WriteMessage(m, "All", "Me", "Two", std::vector<std::string>(40, std::string(50, 'x'))))
        (void)w.Finish();
      // _exit skips the exit handlers and buffered output inherited from the test runner. A plain
      // failure of the append also ends here with 0 and stops the loop, but then the check after
      // the loop misses "Two/40".
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Only a child that outlived its allowance of n changes exits normally, so n grows by one
    // until an append runs to its end.
    finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    std::vector<std::string> got = Subjects(name);
    if (got.size() == 1) {
      EXPECT_EQ(got, std::vector<std::string>{"One/1"});
      TPktWriter again;
      // Whatever a stop left behind the end bytes, no append goes behind it.
      if (test::ReadFileBytes(name) != before) {
        EXPECT_FALSE(again.OpenAppend(name));
      }
    } else {
      EXPECT_EQ(got, (std::vector<std::string>{"One/1", "Two/40"}));
    }
    // Bounds the loop in case no child ever gets through.
    ASSERT_LT(n, 100);
  }
  EXPECT_EQ(Subjects(name), (std::vector<std::string>{"One/1", "Two/40"}));
}

}  // namespace
}  // namespace kelvo
