#include "msgbase/jam_base.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/fault_env.h"

#include "common/jam_crc.h"
#include "msgbase/jam_test_util.h"
#include "support/jam_check.h"

namespace kelvo {
namespace {

using test::NewJamBase;
using test::ReadAllMessages;
using test::ReadFileBytes;
using test::RecordAt;

class JamBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    jam = NewJamBase(dir.Path(), "base");
    ASSERT_NE(jam, nullptr);
  }
  std::string Bytes(const char* ext) { return ReadFileBytes(dir / (std::string("base") + ext)); }

  // Saves a message with the given text lines; returns SaveNewMsg's code.
  int Save(const std::string& from, const std::string& to, const std::string& subject,
           const std::vector<std::string>& lines) {
    jam->BeginNewMsg();
    jam->SetMailKind(0);
    jam->SetFromName(from);
    jam->SetToName(to);
    jam->SetSubject(subject);
    for (const auto& l : lines) {
      if (!l.empty() && l[0] == '\x01') jam->PutKludge(l);
      else jam->PutLine(l);
    }
    return jam->SaveNewMsg(-1);
  }

  test::TempDir dir;
  std::unique_ptr<TJamBase> jam;
};

TEST_F(JamBaseTest, NewBaseIsEmptyAndHasAFreshHeaderInfo) {
  EXPECT_EQ(jam->HighMsgNumber(), 0);
  jam->SeekFromNumber(1);
  EXPECT_FALSE(jam->HasCurrentMsg());
  std::string jhr = Bytes(".jhr");
  ASSERT_EQ(jhr.size(), 1024u);
  auto info = RecordAt<TJamHeaderInfo>(jhr, 0);
  EXPECT_EQ(std::string(info.Signature, 4), std::string("JAM\0", 4));
  EXPECT_EQ(info.ModCounter, 0u);
  EXPECT_EQ(info.ActiveMsgs, 0u);
  EXPECT_EQ(info.PasswordCrc, 0xFFFFFFFFu);
  EXPECT_EQ(info.BaseMsgNum, 1u);
  EXPECT_EQ(jhr.substr(24), std::string(1000, '\0'));
  EXPECT_TRUE(Bytes(".jdt").empty());
  EXPECT_TRUE(Bytes(".jdx").empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "base.jlr"));
}

TEST_F(JamBaseTest, SavedMessagesHaveTheJamLayout) {
  jam->BeginNewMsg();
  jam->SetMailKind(2);
  jam->SetFromName("Ann Sender");
  jam->SetToName("Bob");
  jam->SetSubject("Hello");
  jam->SetOrigAddr({2, 500, 10, 0});
  jam->SetDestAddr({2, 500, 20, 3});
  jam->SetPrivateFlag(true);
  jam->SetCrashFlag(true);
  TDateTimeRec written{2023, 4, 5, 6, 7, 8};
  jam->SetWritten(written);
  jam->PutKludge("\x01MSGID: 2:500/10 12345678");
  jam->PutKludge("\x01REPLY: 2:500/20 abcdef01");
  jam->PutLine("First line");
  jam->PutText("second");
  ASSERT_EQ(jam->SaveNewMsg(1000), 0);
  ASSERT_EQ(Save("Carl", "Dora", "Second", {"x"}), 0);

  std::string jhr = Bytes(".jhr"), jdx = Bytes(".jdx"), jdt = Bytes(".jdt");
  auto info = RecordAt<TJamHeaderInfo>(jhr, 0);
  EXPECT_EQ(info.ActiveMsgs, 2u);
  EXPECT_EQ(info.ModCounter, 2u);
  ASSERT_EQ(jdx.size(), 16u);
  auto e1 = RecordAt<TJamIndexRec>(jdx, 0);
  EXPECT_EQ(e1.ToCrc, JamCrc("Bob"));
  EXPECT_EQ(e1.HdrOffset, 1024u);
  auto h = RecordAt<TJamMsgHeader>(jhr, 1024);
  EXPECT_EQ(std::string(h.Signature, 4), std::string("JAM\0", 4));
  EXPECT_EQ(h.Revision, 1);
  EXPECT_EQ(h.MsgNum, 1u);
  EXPECT_EQ(h.Attribute, kJamPrivate | kJamCrash | kJamTypeNet);
  EXPECT_EQ(h.MsgIdCrc, JamCrc("2:500/10 12345678"));
  EXPECT_EQ(h.ReplyCrc, JamCrc("2:500/20 abcdef01"));
  EXPECT_EQ(h.PasswordCrc, 0xFFFFFFFFu);
  EXPECT_EQ(h.DateWritten, DateTimeToUnix(written));
  EXPECT_EQ(h.DateProcessed, 1000u);
  EXPECT_EQ(h.DateReceived, 0u);
  EXPECT_EQ(h.TxtOffset, 0u);
  // A last line put with PutText alone is closed with CR LF.
  EXPECT_EQ(jdt.substr(0, h.TxtLen), "First line\rsecond\r\n");

  auto sf = test::RawSubfields(jhr, 1024);
  std::vector<std::pair<int, std::string>> got;
  for (auto& s : sf) got.emplace_back(s.kind, s.text);
  std::vector<std::pair<int, std::string>> want = {
      {4, "2:500/10 12345678"}, {5, "2:500/20 abcdef01"}, {3, "Bob"}, {2, "Ann Sender"},
      {6, "Hello"},             {1, "2:500/20.3"},        {0, "2:500/10"}};
  EXPECT_EQ(got, want);

  auto h2 = RecordAt<TJamMsgHeader>(jhr, RecordAt<TJamIndexRec>(jdx, 8).HdrOffset);
  EXPECT_EQ(h2.MsgNum, 2u);
  EXPECT_EQ(h2.Attribute, kJamTypeLocal);
  EXPECT_EQ(h2.MsgIdCrc, 0xFFFFFFFFu);
  EXPECT_EQ(h2.TxtOffset, h.TxtLen);
  // A text that ends with PutLine ends with CR alone.
  EXPECT_EQ(jdt.substr(h2.TxtOffset), "x\r");

  auto msgs = ReadAllMessages(*jam);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].from, "Ann Sender");
  EXPECT_EQ(msgs[0].to, "Bob");
  EXPECT_EQ(msgs[0].subject, "Hello");
  EXPECT_EQ(msgs[0].orig, (TNetAddress{2, 500, 10, 0}));
  EXPECT_EQ(msgs[0].dest, (TNetAddress{2, 500, 20, 3}));
  // The CR LF that closed the last line is one line end.
  EXPECT_EQ(msgs[0].lines, (std::vector<std::string>{"\x01MSGID: 2:500/10 12345678",
                                                     "\x01REPLY: 2:500/20 abcdef01",
                                                     "First line", "second"}));
  // The second message has no address subfields and shows none.
  EXPECT_TRUE(msgs[1].orig.IsZero());
  EXPECT_EQ(msgs[1].lines, std::vector<std::string>{"x"});
}

TEST_F(JamBaseTest, EmptyToAndDeletedMessagesAreSkipped) {
  ASSERT_EQ(Save("A", "One", "s1", {"1"}), 0);
  ASSERT_EQ(Save("A", "", "s2", {"2"}), 0);
  // The number the save gave it reaches it, though the seeks pass it over.
  ASSERT_EQ(jam->GetMsgNumber(), 2u);
  ASSERT_TRUE(jam->SeekExactNumber(2));
  ASSERT_TRUE(jam->LoadCurrentMsg());
  EXPECT_EQ(jam->GetSubject(), "s2");
  ASSERT_EQ(Save("A", "Three", "s3", {"3"}), 0);
  ASSERT_EQ(Save("A", "Four", "s4", {"4"}), 0);
  EXPECT_EQ(RecordAt<TJamIndexRec>(Bytes(".jdx"), 8).ToCrc, 0xFFFFFFFFu);

  jam->SeekFromNumber(3);
  jam->LoadCurrentMsg();
  ASSERT_TRUE(jam->DeleteCurrent());
  EXPECT_EQ(jam->ActiveMsgCount(), 3u);
  EXPECT_TRUE(jam->HasDeletedFlag());
  auto e = RecordAt<TJamIndexRec>(Bytes(".jdx"), 16);
  EXPECT_EQ(e.ToCrc, 0xFFFFFFFFu);
  EXPECT_EQ(e.HdrOffset, 0xFFFFFFFFu);
  auto info = RecordAt<TJamHeaderInfo>(Bytes(".jhr"), 0);
  EXPECT_EQ(info.ActiveMsgs, 3u);
  EXPECT_EQ(info.ModCounter, 5u);

  // A second delete of the same message changes nothing.
  EXPECT_TRUE(jam->DeleteCurrent());
  EXPECT_EQ(RecordAt<TJamHeaderInfo>(Bytes(".jhr"), 0).ModCounter, 5u);
  jam->SeekFromNumber(4);
  jam->SeekPrevMsg();
  EXPECT_EQ(jam->CurrentNumber(), 1);

  auto msgs = ReadAllMessages(*jam);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].number, 1u);
  EXPECT_EQ(msgs[1].number, 4u);
  jam->SeekFromNumber(3);
  EXPECT_EQ(jam->CurrentNumber(), 4);
  jam->SeekNextMsg();
  EXPECT_FALSE(jam->HasCurrentMsg());
  EXPECT_EQ(jam->CurrentNumber(), 5);
}

TEST_F(JamBaseTest, FixedHeaderIsRewrittenOnlyOverTheHeaderItCameFrom) {
  ASSERT_EQ(Save("A", "B", "s1", {"1"}), 0);
  ASSERT_EQ(Save("A", "B", "s2", {"2"}), 0);
  jam->SeekFromNumber(1);
  jam->LoadCurrentMsg();
  jam->SetSentFlag(true);
  jam->SetReplyTo(2);
  ASSERT_TRUE(jam->SaveFixedHeader());
  // Current moved on without loading: the buffer is not message 2's.
  jam->SeekNextMsg();
  EXPECT_FALSE(jam->SaveFixedHeader());
  auto msgs = ReadAllMessages(*jam);
  EXPECT_EQ(msgs[0].attr & kJamSent, kJamSent);
  EXPECT_EQ(msgs[1].attr & kJamSent, 0u);
  jam->SeekFromNumber(1);
  jam->LoadCurrentHeader();
  EXPECT_EQ(jam->GetReplyTo(), 2u);
}

// Under the lock headers are read many at once: a header this instance
// rewrote reads back as written, and after the lock is given back one that
// another writer changed meanwhile reads as that writer left it.
TEST_F(JamBaseTest, HeadersReadUnderTheLockShowEveryChange) {
  // Enough of them that one read holds many headers.
  for (int i = 1; i <= 80; ++i) ASSERT_EQ(Save("A", "B", "s" + std::to_string(i), {"x"}), 0);
  auto other = test::OpenJamBase(dir / "base");
  ASSERT_NE(other, nullptr);
  auto sent = [](TJamBase& w, int n) {
    return w.SeekExactNumber(n) && w.LoadCurrentHeader() && w.HasSentFlag();
  };
  ASSERT_TRUE(jam->LockHeader());
  EXPECT_FALSE(sent(*jam, 1));
  ASSERT_TRUE(jam->SeekExactNumber(2) && jam->LoadCurrentHeader());
  jam->SetSentFlag(true);
  ASSERT_TRUE(jam->SaveFixedHeader());
  EXPECT_FALSE(sent(*jam, 1));
  EXPECT_TRUE(sent(*jam, 2));
  EXPECT_FALSE(sent(*jam, 3));
  ASSERT_TRUE(jam->UnlockHeader());

  ASSERT_TRUE(other->LockHeader());
  ASSERT_TRUE(other->SeekExactNumber(3) && other->LoadCurrentHeader());
  other->SetSentFlag(true);
  ASSERT_TRUE(other->SaveFixedHeader());
  ASSERT_TRUE(other->UnlockHeader());

  ASSERT_TRUE(jam->LockHeader());
  EXPECT_TRUE(sent(*jam, 2));
  EXPECT_TRUE(sent(*jam, 3));
  ASSERT_TRUE(jam->UnlockHeader());
}

TEST_F(JamBaseTest, HeaderInfoIsReadFreshAtTheFirstLock) {
  auto other = test::OpenJamBase(dir / "base");
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(Save("A", "B", "s1", {"1"}), 0);
  other->BeginNewMsg();
  other->SetToName("C");
  ASSERT_EQ(other->SaveNewMsg(-1), 0);
  EXPECT_EQ(other->GetMsgNumber(), 2u);
  ASSERT_EQ(Save("A", "B", "s3", {"3"}), 0);
  auto info = RecordAt<TJamHeaderInfo>(Bytes(".jhr"), 0);
  EXPECT_EQ(info.ActiveMsgs, 3u);
  EXPECT_EQ(info.ModCounter, 3u);
  EXPECT_EQ(jam->HighMsgNumber(), 3);
}

// An instance remembers where its files end between its own saves; a
// message another program appended in between must still be seen, never
// overwritten. Reading a message just saved gives what went to the files.
TEST_F(JamBaseTest, SavesBetweenAnotherWritersSavesKeepEveryMessage) {
  auto other = test::OpenJamBase(dir / "base");
  ASSERT_NE(other, nullptr);
  other->SetSpillFile(dir / "other.tmp");
  std::string long_line(70, 'x');
  for (int i = 1; i <= 6; ++i) {
    TJamBase& w = (i % 3 == 2) ? *other : *jam;
    w.BeginNewMsg();
    w.SetToName("To " + std::to_string(i));
    w.PutKludge("\x01MSGID: 2:500/1 " + std::to_string(i));
    int lines = i == 4 ? 200 : 2;  // message 4 spills
    for (int l = 0; l < lines; ++l) w.PutLine(std::to_string(i) + " " + long_line);
    ASSERT_EQ(w.SaveNewMsg(-1), 0) << i;
    ASSERT_EQ(w.GetMsgNumber(), static_cast<uint32_t>(i));
    w.SeekFromNumber(i);
    ASSERT_TRUE(w.LoadCurrentMsg());
    EXPECT_EQ(w.GetToName(), "To " + std::to_string(i));
    w.BeginTextRead();
    EXPECT_EQ(w.NextTextLine(), "\x01MSGID: 2:500/1 " + std::to_string(i));
    EXPECT_EQ(w.NextTextLine(), std::to_string(i) + " " + long_line);
  }
  auto all = ReadAllMessages(*jam);
  ASSERT_EQ(all.size(), 6u);
  for (int i = 1; i <= 6; ++i) {
    const auto& m = all[static_cast<size_t>(i - 1)];
    EXPECT_EQ(m.to, "To " + std::to_string(i));
    ASSERT_GE(m.lines.size(), 3u);
    EXPECT_EQ(m.lines[1], std::to_string(i) + " " + long_line) << i;
    EXPECT_EQ(m.lines.size(), i == 4 ? 201u : 3u) << i;
  }
  EXPECT_EQ(RecordAt<TJamHeaderInfo>(Bytes(".jhr"), 0).ActiveMsgs, 6u);
}

// Saves message i: a MSGID, two lines or (i == 2) enough to spill, and an
// empty To for i == 3.
void SaveNumbered(TJamBase& w, int i) {
  w.BeginNewMsg();
  w.SetMailKind(1);
  w.SetToName(i == 3 ? "" : "To " + std::to_string(i));
  w.SetOrigAddr({2, 500, 1, 0});
  w.PutKludge("\x01MSGID: 2:500/1 " + std::to_string(i));
  for (int l = 0; l < (i == 2 ? 200 : 2); ++l)
    w.PutLine(std::to_string(i) + " line " + std::to_string(l) + " of some length to spill");
  ASSERT_EQ(w.SaveNewMsg(-1), 0) << i;
}

TEST_F(JamBaseTest, DeferredSavesAreReadBackAndWrittenAtOnceAsDirectSavesWould) {
  FaultEnv faults;
  faults.SetClock(1700000000, 3600);
  test::ScopedEnv use(&faults);
  auto direct = NewJamBase(dir.Path(), "direct");
  auto deferred = NewJamBase(dir.Path(), "deferred");
  ASSERT_TRUE(direct && deferred);
  for (int i = 1; i <= 5; ++i) SaveNumbered(*direct, i);
  SaveNumbered(*deferred, 1);
  const std::string jdx_before = ReadFileBytes(dir / "deferred.jdx");

  ASSERT_TRUE(deferred->LockHeader());
  (void)deferred->SetDeferAppends(true);  // turning it on flushes nothing
  for (int i = 2; i <= 5; ++i) SaveNumbered(*deferred, i);
  // Nothing of them is a message on disk yet, and this instance reads them
  // all, the spilled one too.
  EXPECT_EQ(ReadFileBytes(dir / "deferred.jdx"), jdx_before);
  auto read = ReadAllMessages(*deferred);
  auto want = ReadAllMessages(*direct);
  ASSERT_EQ(read.size(), 4u);  // the empty To is passed over, as ever
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(read[i].to, want[i].to);
    EXPECT_EQ(read[i].lines, want[i].lines);
  }
  ASSERT_TRUE(deferred->SeekExactNumber(3) && deferred->LoadCurrentMsg());
  EXPECT_EQ(deferred->KludgeLines(), "\x01MSGID: 2:500/1 3\r");

  const int64_t writes = faults.Counters().writes;
  ASSERT_TRUE(deferred->FlushAppends());
  EXPECT_EQ(faults.Counters().writes - writes, 3);
  ASSERT_TRUE(deferred->UnlockHeader());
  for (const char* ext : {".jhr", ".jdt", ".jdx"})
    EXPECT_EQ(ReadFileBytes(dir / (std::string("deferred") + ext)),
              ReadFileBytes(dir / (std::string("direct") + ext)))
        << ext;
}

TEST_F(JamBaseTest, AFailedFlushLeavesTheWholeSavesBeforeItAndCountsOnlyThem) {
  struct Case {
    const char* file;
    int64_t bytes;  // that still go through
    int64_t first_unlanded;
  } cases[] = {
      {"jdt", 0, 2},           // no index entry may follow the texts
      {"jdx", 2 * 8 + 4, 4},   // two entries whole, the third torn
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::TempDir d;
    FaultEnv faults;
    test::ScopedEnv use(&faults);
    auto w = NewJamBase(d.Path(), "b");
    ASSERT_NE(w, nullptr);
    SaveNumbered(*w, 1);
    ASSERT_TRUE(w->LockHeader());
    (void)w->SetDeferAppends(true);  // turning it on flushes nothing
    for (int i = 2; i <= 5; ++i) SaveNumbered(*w, i);
    faults.FailWritesAfterBytes(c.bytes, kIoDiskWrite, std::string("b.") + c.file);
    EXPECT_FALSE(w->FlushAppends());
    EXPECT_EQ(w->FirstUnlandedNumber(), c.first_unlanded);
    faults.ClearFaults();
    ASSERT_TRUE(w->UnlockHeader());
    const uint32_t landed = static_cast<uint32_t>(c.first_unlanded - 1);
    EXPECT_EQ(w->ActiveMsgCount(), landed);
    // The next save takes the first number that did not land.
    EXPECT_TRUE(w->SetDeferAppends(false));
    SaveNumbered(*w, 6);
    EXPECT_EQ(w->GetMsgNumber(), static_cast<uint32_t>(c.first_unlanded));
    w->CloseBase();
    auto again = test::OpenJamBase(d / "b");
    ASSERT_NE(again, nullptr);
    std::vector<std::string> tos;
    for (const auto& m : ReadAllMessages(*again)) tos.push_back(m.to);
    std::vector<std::string> want_tos = {"To 1", "To 2"};
    if (c.first_unlanded == 2) want_tos = {"To 1"};
    want_tos.push_back("To 6");
    EXPECT_EQ(tos, want_tos);
    EXPECT_EQ(RecordAt<TJamHeaderInfo>(ReadFileBytes(d / "b.jhr"), 0).ActiveMsgs, landed + 1);
  }
}

// A save whose writes stop part way into a file (a disk that fills up in
// its text, header or index entry) leaves the three files as they were, so
// the next save follows the last whole message and a reader walking the
// headers finds no torn one between them.
TEST_F(JamBaseTest, ASaveThatStopsPartWayLeavesNoTornTail) {
  ASSERT_EQ(Save("A", "B", "First", {"One"}), 0);
  jam->CloseBase();
  const std::string jhr = Bytes(".jhr"), jdt = Bytes(".jdt"), jdx = Bytes(".jdx");
  FaultEnv faults;
  test::ScopedEnv use(&faults);
  ASSERT_TRUE(jam->OpenBase());
  for (const char* ext : {".jdt", ".jhr", ".jdx"}) {
    SCOPED_TRACE(ext);
    faults.FailWritesAfterBytes(5, kIoDiskWrite, std::string("base") + ext);
    EXPECT_NE(Save("A", "B", "Lost", {"A text longer than five bytes"}), 0);
    faults.ClearFaults();
    EXPECT_EQ(Bytes(".jdt"), jdt);
    EXPECT_EQ(Bytes(".jdx"), jdx);
    // Only the header info at the front may be written again.
    EXPECT_EQ(Bytes(".jhr").size(), jhr.size());
  }
  ASSERT_EQ(Save("A", "B", "Second", {"Two"}), 0);
  EXPECT_EQ(jam->GetMsgNumber(), 2u);
  jam->CloseBase();
  EXPECT_EQ(test::JamBaseFaults(dir / "base"), "");
}

TEST_F(JamBaseTest, CurrentZeroBecomesTheNewNumber) {
  ASSERT_EQ(Save("A", "B", "s", {"1"}), 0);
  EXPECT_EQ(jam->CurrentNumber(), 1);
  ASSERT_EQ(Save("A", "B", "s", {"2"}), 0);
  EXPECT_EQ(jam->CurrentNumber(), 1);
}

struct KludgeCase {
  const char* line;
  int kind;
  const char* text;
  const char* read_back;  // the kludge line as reading renders it; nullptr: the line
};

// A kludge in the form its kind is shown in becomes that kind's subfield;
// any other form is kept whole as a plain kludge. Every line reads back as
// it went in, however long.
TEST_F(JamBaseTest, KludgeLinesBecomeSubfieldsAndComeBackAsTheyWere) {
  const std::string seen = "\x01SEEN-BY: " + std::string(990, '1');
  const std::string msgid = "\x01MSGID: <" + std::string(300, 'm') + "@gate.example> 1a2b3c4d";
  const std::string via = "\x01Via 2:5020/999 @20260305.130459.UTC Kelvo " + std::string(40, 'v');
  const KludgeCase cases[] = {
      {msgid.c_str(), 4, msgid.c_str() + 8, nullptr},
      {"\x01REPLY: 2:5/7 abc ", 5, "2:5/7 abc ", nullptr},
      {"\x01PID: Tool 1.0", 7, "Tool 1.0", nullptr},
      {via.c_str(), 8, via.c_str() + 5, nullptr},
      {"\x01PATH: 5/6 7", 2002, "5/6 7", nullptr},
      {seen.c_str(), 2001, seen.c_str() + 10, nullptr},
      {"\x01TZUTC: 0100", 2004, "0100", nullptr},
      {"\x01""FLAGS DIR IMM", 2003, "DIR IMM", nullptr},
      // Forms other than those the kinds are shown in, kept whole.
      {"\x01""FLAGS: DIR", 2000, "FLAGS: DIR", nullptr},
      {"\x01via 2:5/6 @20230101", 2000, "via 2:5/6 @20230101", nullptr},
      {"\x01MSGID:2:5/6 1", 2000, "MSGID:2:5/6 1", nullptr},
      {"\x01""CHRS: CP866 2 ", 2000, "CHRS: CP866 2 ", nullptr},
      // A second MSGID reads back the same, but is no second MSGID subfield.
      {"\x01MSGID: 2:5/6 2", 2000, "MSGID: 2:5/6 2", nullptr},
      // Without the 01 it is the same kludge, and reads back with it.
      {"PID: other", 7, "other", "\x01PID: other"},
  };
  jam->BeginNewMsg();
  jam->SetToName("X");
  for (const auto& c : cases) jam->PutKludge(c.line);
  ASSERT_EQ(jam->SaveNewMsg(-1), 0);
  auto sf = test::RawSubfields(Bytes(".jhr"), 1024);
  ASSERT_EQ(sf.size(), std::size(cases) + 1);
  auto msgs = ReadAllMessages(*jam);
  ASSERT_EQ(msgs.size(), 1u);
  ASSERT_EQ(msgs[0].lines.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(sf[i].kind, cases[i].kind);
    EXPECT_EQ(sf[i].text, cases[i].text);
    EXPECT_EQ(msgs[0].lines[i], cases[i].read_back ? cases[i].read_back : cases[i].line);
  }
  const TJamMsgHeader h = RecordAt<TJamMsgHeader>(Bytes(".jhr"), 1024);
  EXPECT_EQ(h.MsgIdCrc, JamCrc(msgid.substr(8)));
  EXPECT_EQ(h.ReplyCrc, JamCrc("2:5/7 abc "));
}

// Subfields of any total are stored and read back whole, the names and
// subject after them too (once they were dropped past 4000 bytes).
TEST_F(JamBaseTest, SubfieldsOfAnyTotalAreKept) {
  jam->BeginNewMsg();
  jam->SetFromName("Sender");
  jam->SetToName("Receiver");
  jam->SetSubject("Subject");
  std::vector<std::string> kludges;
  for (int i = 0; i < 25; ++i) {
    kludges.push_back("\x01SEEN-BY: " + std::string(240, static_cast<char>('a' + i)));
    jam->PutKludge(kludges.back());
  }
  ASSERT_EQ(jam->SaveNewMsg(-1), 0);
  EXPECT_GT(RecordAt<TJamMsgHeader>(Bytes(".jhr"), 1024).SubfieldLen, 6000u);
  auto sf = test::RawSubfields(Bytes(".jhr"), 1024);
  EXPECT_EQ(sf.size(), 28u);
  EXPECT_EQ(RecordAt<TJamIndexRec>(Bytes(".jdx"), 0).ToCrc, JamCrc("Receiver"));
  // Read back by another instance, from the file.
  auto other = test::OpenJamBase(dir / "base");
  ASSERT_NE(other, nullptr);
  auto msgs = ReadAllMessages(*other);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].from, "Sender");
  EXPECT_EQ(msgs[0].to, "Receiver");
  EXPECT_EQ(msgs[0].subject, "Subject");
  EXPECT_EQ(msgs[0].lines, kludges);
}

TEST_F(JamBaseTest, FileRequestSubjectIsKindEleven) {
  jam->BeginNewMsg();
  jam->SetToName("X");
  jam->SetSubject("FILES.LST");
  jam->SetFileRequestFlag(true);
  ASSERT_EQ(jam->SaveNewMsg(-1), 0);
  auto sf = test::RawSubfields(Bytes(".jhr"), 1024);
  ASSERT_EQ(sf.size(), 2u);
  EXPECT_EQ(sf[1].kind, 11);
  EXPECT_EQ(sf[1].text, "FILES.LST");
}

// Text lines as NextTextLine gives them for one stored text.
std::vector<std::string> LinesOf(TJamBase& jam, const std::string& text,
                                 const std::vector<std::string>& kludges = {}) {
  jam.BeginNewMsg();
  jam.SetToName("X");
  for (const auto& k : kludges) jam.PutKludge(k);
  jam.PutText(text);
  EXPECT_EQ(jam.SaveNewMsg(-1), 0);
  jam.SeekFromNumber(jam.HighMsgNumber());
  jam.LoadCurrentMsg();
  jam.BeginTextRead();
  std::vector<std::string> lines;
  while (!jam.TextDone()) lines.push_back(jam.NextTextLine());
  return lines;
}

// "Привет, Настя!" in CP866: its "Н" is 0x8D, once read as a soft CR.
const char kCp866Greeting[] = "\x8f\xe0\xa8\xa2\xa5\xe2, \x8d\xa0\xe1\xe2\xef!";

// Lines come whole, however long; CR, CR LF and a lone LF end a line, NUL
// is left out, every other byte is kept.
TEST_F(JamBaseTest, NextTextLineGivesWholeLinesWithEveryByte) {
  std::string bytes;
  for (int c = 1; c < 256; ++c)
    if (c != '\r' && c != '\n') bytes.push_back(static_cast<char>(c));
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {std::string(80, '=') + "\r" + std::string(2000, 'a') + "\r",
       {std::string(80, '='), std::string(2000, 'a')}},
      {std::string(kCp866Greeting) + "\r" + bytes + "\r", {kCp866Greeting, bytes}},
      {std::string("a\r\nb\nc\0d\r\re", 11), {"a", "b", "cd", "", "e"}},
      // The save closes a text left open with CR LF, which is one line end.
      {"closed by the save", {"closed by the save"}},
      {"\r\r", {"", ""}},
      // A CR LF across the edge of the window of ".jdt" the text is read in.
      {std::string(32767, 'w') + "\r\nnext\r", {std::string(32767, 'w'), "next"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    EXPECT_EQ(LinesOf(*jam, c.text), c.lines);
  }
  // The kludge lines come first, whole; a kludge line in the text is text.
  const std::string path = "\x01PATH: " + std::string(900, '5');
  const std::string body_kludge = "\x01SPLIT: " + std::string(120, 'k');
  EXPECT_EQ(LinesOf(*jam, body_kludge + "\rbody " + std::string(90, 'b') + "\r", {path, "\x01MSGID: 1:2/3 4"}),
            (std::vector<std::string>{path, "\x01MSGID: 1:2/3 4", body_kludge, "body " + std::string(90, 'b')}));
}

// The reading rules taken one byte at a time, on the whole text as a
// string (kludge lines first): the model NextTextLine is held to.
std::vector<std::string> ModelLines(const std::string& text, size_t kludge_bytes) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    std::string line;
    while (pos < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[pos++]);
      if (c == 0) continue;
      if (c == 10) break;
      if (c == 13) {
        if (pos > kludge_bytes && pos < text.size() && text[pos] == 10) ++pos;
        break;
      }
      line.push_back(static_cast<char>(c));
    }
    lines.push_back(line);
  }
  return lines;
}

TEST_F(JamBaseTest, NextTextLineReadsAsTheByteRulesSay) {
  // Texts of every byte, line ends of each kind, kludge lines in the body
  // and lines of every length, short and long enough to spill and to pass
  // through several windows of ".jdt" (a CR LF across a window's edge).
  uint32_t x = 7;
  auto next = [&x](uint32_t n) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % n;
  };
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::string> kludges;
    for (uint32_t k = next(4); k > 0; --k) kludges.push_back("\x01KLUDGE" + std::string(next(900), 'k'));
    std::string text;
    const size_t size = round % 5 == 0 ? 40000 + next(60000) : next(3000);
    while (text.size() < size) {
      const uint32_t line_length = next(8) == 0 ? next(2400) : next(120);
      if (next(10) == 0) text.push_back('\x01');
      for (size_t start = text.size(); text.size() - start < line_length;) {
        switch (next(40)) {
          case 0: text.push_back('\0'); break;
          case 1: text.push_back('\x8d'); break;
          case 2: text.append(1 + next(4), ' '); break;
          default: text.append(1 + next(next(6) == 0 ? 100 : 12), static_cast<char>(1 + next(255)));
        }
      }
      const char* ends[] = {"\r", "\r\n", "\n", "\n\r"};
      text += ends[next(4)];
    }
    std::string rendered;
    for (const std::string& k : kludges) rendered += k + "\r";
    ASSERT_EQ(LinesOf(*jam, text, kludges), ModelLines(rendered + text, rendered.size()));
  }
}

// Overwrites bytes of a file in place.
void Patch(const std::string& name, size_t offset, const void* bytes, size_t n) {
  std::string data = ReadFileBytes(name);
  ASSERT_LE(offset + n, data.size());
  data.replace(offset, n, static_cast<const char*>(bytes), n);
  test::WriteFileBytes(name, data);
}
void Patch32(const std::string& name, size_t offset, uint32_t value) {
  Patch(name, offset, &value, 4);
}

TEST_F(JamBaseTest, DamagedBasesAreReadOnlyWithinTheirFiles) {
  for (int i = 0; i < 6; ++i) ASSERT_EQ(Save("From", "To", "Subj", {"hello"}), 0);
  jam->CloseBase();
  std::string jdx = Bytes(".jdx");
  auto hdr = [&](int n) { return RecordAt<TJamIndexRec>(jdx, 8 * (n - 1)).HdrOffset; };
  const std::string jhr_name = dir / "base.jhr", jdx_name = dir / "base.jdx";
  // 1: a text without its final CR yields its last character.
  Patch32(jhr_name, hdr(1) + offsetof(TJamMsgHeader, TxtLen), 3);
  // 2: a text length far past the end of ".jdt" ends at the end of the file.
  Patch32(jhr_name, hdr(2) + offsetof(TJamMsgHeader, TxtLen), 0xFFFFFFF0);
  // 3: a text offset outside ".jdt" and a subfield length beyond all bytes.
  Patch32(jhr_name, hdr(3) + offsetof(TJamMsgHeader, TxtOffset), 0xFFFFFF00);
  Patch32(jhr_name, hdr(3) + offsetof(TJamMsgHeader, SubfieldLen), 0xFFFFFFFF);
  // 4: the first subfield (the recipient) claims nearly 4 GiB of data.
  Patch32(jhr_name, hdr(4) + 76 + 4, 0xFFFFFFF8);
  // 5: an index entry pointing past the end of ".jhr".
  Patch32(jdx_name, 8 * 4 + 4, 0x7FFFFF00);
  // 6: cut in the middle of its header.
  std::string jhr = ReadFileBytes(jhr_name);
  test::WriteFileBytes(jhr_name, jhr.substr(0, hdr(6) + 40));

  jam = test::OpenJamBase(dir / "base");
  ASSERT_NE(jam, nullptr);
  auto msgs = ReadAllMessages(*jam);
  ASSERT_EQ(msgs.size(), 4u);
  EXPECT_EQ(msgs[0].lines, std::vector<std::string>{"hel"});
  // Whatever lies from its offset to the end of the file: the later texts.
  EXPECT_EQ(msgs[1].lines, std::vector<std::string>(5, "hello"));
  // No text; the subfield walk stops at the bytes read (the next header's
  // bytes come out as odd kludge lines, never as text).
  for (const auto& l : msgs[2].lines) EXPECT_EQ(l.substr(0, 1), "\x01");
  EXPECT_EQ(msgs[2].to, "To");
  EXPECT_EQ(msgs[2].subject, "Subj");
  // The oversized recipient swallows the rest of the subfields.
  EXPECT_EQ(msgs[3].to.substr(0, 2), "To");
  EXPECT_GT(msgs[3].to.size(), 2u);
  EXPECT_EQ(msgs[3].subject, "");
  EXPECT_EQ(msgs[3].lines, (std::vector<std::string>{"hello"}));
  jam->SeekFromNumber(5);
  EXPECT_FALSE(jam->HasCurrentMsg());
}

TEST_F(JamBaseTest, LongTextsSpillAndComeBackWhole) {
  std::string big;
  std::vector<std::string> want;
  for (int i = 0; i < 600; ++i) {
    want.push_back("line " + std::to_string(i) + " " + std::string(i % 70, 'q'));
    big += want.back() + "\r";
  }
  EXPECT_EQ(LinesOf(*jam, big), want);
  EXPECT_EQ(Bytes(".jdt"), big);
  // The spill file is kept for the next long message until the base closes.
  jam->CloseBase();
  EXPECT_FALSE(std::filesystem::exists(dir / "msgbuf.tmp"));
  ASSERT_TRUE(jam->OpenBase());

  // With no spill file to be had, 8000 characters (the CR included) still
  // save from the buffer alone; one more needs the spill file.
  FaultEnv faults;
  test::ScopedEnv use(&faults);
  faults.FailOpens("msgbuf.tmp", kIoPathNotFound);
  std::string exact(7999, 'e');
  EXPECT_EQ(LinesOf(*jam, exact + "\r"), std::vector<std::string>{exact});
  jam->BeginNewMsg();
  jam->SetToName("X");
  jam->PutText(std::string(8000, 'f') + "\r");
  EXPECT_EQ(jam->SaveNewMsg(-1), kIoPathNotFound);
}

TEST_F(JamBaseTest, AFailedSpillFailsTheSave) {
  ASSERT_EQ(Save("A", "B", "kept", {"1"}), 0);
  std::string jhr = Bytes(".jhr"), jdt = Bytes(".jdt"), jdx = Bytes(".jdx");
  {
    FaultEnv faults;
    test::ScopedEnv use(&faults);
    // The first spill goes through, the second fails.
    faults.FailWritesAfterCalls(1, kIoDiskWrite, "msgbuf.tmp");
    jam->BeginNewMsg();
    jam->SetToName("B");
    jam->PutText(std::string(20000, 'z'));
    EXPECT_EQ(jam->SaveNewMsg(-1), kIoDiskWrite);
  }
  EXPECT_EQ(Bytes(".jhr"), jhr);
  EXPECT_EQ(Bytes(".jdt"), jdt);
  EXPECT_EQ(Bytes(".jdx"), jdx);
  // The instance composes and saves normally afterwards, a long text too.
  ASSERT_EQ(Save("A", "B", "next", {"2"}), 0);
  jam->BeginNewMsg();
  jam->SetToName("C");
  jam->PutText(std::string(9000, 'y'));
  ASSERT_EQ(jam->SaveNewMsg(-1), 0);
  EXPECT_EQ(ReadAllMessages(*jam).back().lines.at(0), std::string(9000, 'y'));
  jam->CloseBase();
  EXPECT_FALSE(std::filesystem::exists(dir / "msgbuf.tmp"));
}

TEST_F(JamBaseTest, LastReadRecordsHaveTheJamLayout) {
  EXPECT_EQ(jam->ReadLastRead(7), 0u);
  ASSERT_TRUE(jam->StoreLastRead(7, "John DOE", 12));
  std::string jlr = Bytes(".jlr");
  ASSERT_EQ(jlr.size(), 16u);
  auto rec = RecordAt<TJamLastReadRec>(jlr, 0);
  EXPECT_EQ(rec.UserCrc, JamCrc("john doe"));
  EXPECT_EQ(rec.UserId, 7u);
  EXPECT_EQ(rec.LastReadMsg, 12u);
  EXPECT_EQ(rec.HighReadMsg, 12u);
  ASSERT_TRUE(jam->StoreLastRead(9, "Other", 3));
  ASSERT_TRUE(jam->StoreLastRead(7, "John DOE", 20));
  jlr = Bytes(".jlr");
  ASSERT_EQ(jlr.size(), 32u);
  EXPECT_EQ(RecordAt<TJamLastReadRec>(jlr, 0).HighReadMsg, 20u);
  EXPECT_EQ(jam->ReadLastRead(7), 20u);
  EXPECT_EQ(jam->ReadLastRead(9), 3u);
  EXPECT_EQ(jam->ReadLastRead(8), 0u);
  // A missing ".jlr" is created by a store.
  ASSERT_TRUE(std::filesystem::remove(dir / "base.jlr"));
  EXPECT_EQ(jam->ReadLastRead(7), 0u);
  ASSERT_TRUE(jam->StoreLastRead(7, "x", 1));
  EXPECT_EQ(Bytes(".jlr").size(), 16u);
}

TEST_F(JamBaseTest, TheHeaderLockIsTheRecordLockOtherJamSoftwareTakes) {
  ASSERT_EQ(Save("A", "B", "s", {"1"}), 0);
  FaultEnv faults;
  test::ScopedEnv use(&faults);
  faults.InstantSleep(true);
  {
    test::OtherProcessLock other(dir / "base.jhr");
    ASSERT_TRUE(other.locked());
    std::string jhr = Bytes(".jhr"), jdx = Bytes(".jdx");
    EXPECT_FALSE(jam->LockHeader());
    EXPECT_EQ(jam->LastError, kJamLockFailed);
    EXPECT_EQ(faults.Counters().sleeps, FileRetries);
    jam->BeginNewMsg();
    jam->SetToName("B");
    EXPECT_EQ(jam->SaveNewMsg(-1), kJamLockFailed);
    EXPECT_EQ(Bytes(".jhr"), jhr);
    EXPECT_EQ(Bytes(".jdx"), jdx);
  }
  // Held by us: others are refused until the outermost unlock.
  ASSERT_TRUE(jam->LockHeader());
  ASSERT_TRUE(jam->LockHeader());
  EXPECT_FALSE(test::OtherProcessLock(dir / "base.jhr").locked());
  ASSERT_TRUE(jam->UnlockHeader());
  EXPECT_FALSE(test::OtherProcessLock(dir / "base.jhr").locked());
  ASSERT_TRUE(jam->UnlockHeader());
  EXPECT_TRUE(test::OtherProcessLock(dir / "base.jhr").locked());
  // An unlock without a lock writes nothing.
  EXPECT_TRUE(jam->UnlockHeader());
}

}  // namespace
}  // namespace kelvo
