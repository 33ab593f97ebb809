#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/jam_crc.h"
#include "msgbase/jam_test_util.h"
#include "support/jam_check.h"
#include "msgbase/link_entries.h"
#include "msgbase/msg_tree.h"
#include "app/processes.h"
#include "support/fault_env.h"

namespace kelvo::test {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

// The straightforward way: every pair of entries, in the order of the two
// loops, each linked with the plain rule (a reply already in the chain,
// from its first reply on, is not hung on again).
bool RefLink(std::vector<TLinkEntry>& e, size_t p, size_t r, uint32_t first) {
  if (e[r].ReplyTo != 0) return false;
  e[r].ReplyTo = first + static_cast<uint32_t>(p);
  uint32_t me = first + static_cast<uint32_t>(r);
  if (e[p].FirstReply == 0) {
    e[p].FirstReply = me;
    return true;
  }
  auto inside = [&](int64_t b) { return b >= 0 && b < static_cast<int64_t>(e.size()); };
  int64_t b = int64_t{e[p].FirstReply} - first;
  if (b == static_cast<int64_t>(r) || !inside(b)) return true;
  int steps = 0;
  while (e[b].NextReply > 0) {
    if (++steps > 1000) return true;
    b = int64_t{e[b].NextReply} - first;
    if (b == static_cast<int64_t>(r) || !inside(b)) return true;
  }
  e[b].NextReply = me;
  return true;
}

int64_t PairwiseLink(std::vector<TLinkEntry>& e, uint32_t first) {
  int64_t linked = 0;
  for (size_t j = 0; j < e.size(); ++j) {
    if (e[j].MsgIdCrc != kNone) {
      for (size_t k = 0; k < e.size(); ++k) {
        if (k != j && e[j].MsgIdCrc == e[k].ReplyCrc && RefLink(e, j, k, first)) ++linked;
      }
    }
    if (e[j].ReplyCrc != kNone) {
      for (size_t k = 0; k < e.size(); ++k) {
        if (k != j && e[k].MsgIdCrc == e[j].ReplyCrc && RefLink(e, k, j, first)) ++linked;
      }
    }
  }
  return linked;
}

std::string Show(const std::vector<TLinkEntry>& e) {
  std::string s;
  for (size_t i = 0; i < e.size(); ++i) {
    s += std::to_string(i) + ":" + std::to_string(e[i].ReplyTo) + "/" +
         std::to_string(e[i].FirstReply) + "/" + std::to_string(e[i].NextReply) + " ";
  }
  return s;
}

// Random bases: few distinct CRCs (so that many messages share a MSGID or
// answer the same one), self-replies, reply fields already set (pointing
// anywhere, into loops or outside the base), bases numbered from 0, 1 or
// further on, and a thread longer than the chain limit.
TEST(LinkEntriesTest, SameLinksAsEveryPairOnRandomBases) {
  std::mt19937 rng(20261220);
  for (int round = 0; round < 400; ++round) {
    const size_t m = round == 0 ? 0 : rng() % (round % 50 == 0 ? 1500 : 120) + 1;
    const uint32_t kinds = rng() % (m / 3 + 2) + 1;
    const uint32_t first = std::vector<uint32_t>{0, 1, 1, 1, 57}[rng() % 5];
    const bool set_fields = rng() % 2;
    std::vector<TLinkEntry> e(m);
    for (TLinkEntry& x : e) {
      x.MsgIdCrc = rng() % 5 == 0 ? kNone : rng() % kinds;
      x.ReplyCrc = rng() % 3 == 0 ? kNone : rng() % 4 == 0 ? x.MsgIdCrc : rng() % kinds;
      auto any = [&]() -> uint32_t {
        return set_fields && rng() % 4 == 0 ? rng() % static_cast<uint32_t>(m + first + 3) : 0;
      };
      x.ReplyTo = any();
      x.FirstReply = any();
      x.NextReply = any();
    }
    if (round % 50 == 0 && m > 1100) {
      // One message answered by more than a thousand others.
      for (size_t i = 1; i < m; ++i) e[i] = {JamCrc(std::to_string(i)), 7, 0, 0, 0};
      e[0].MsgIdCrc = 7;
    }
    std::vector<TLinkEntry> ref = e;
    const int64_t want = PairwiseLink(ref, first);
    const int64_t got = LinkEntries(e, first);
    ASSERT_EQ(got, want) << "round " << round;
    ASSERT_EQ(Show(e), Show(ref)) << "round " << round;
  }
}

// A thread, the links a second run finds nothing to add to, and a reply
// that already answers something.
class LinkMessagesTest : public ::testing::Test {
 protected:
  std::vector<TestMsg> Thread() {
    TestMsg a, r2, r3, preset, b;
    a.Lines = {"\x01MSGID: 2:5020/999 aaaa0001", "Question"};
    r2.Lines = {"\x01MSGID: 2:5020/1 00000002", "\x01REPLY: 2:5020/999 aaaa0001", "Answer"};
    r3.Lines = {"\x01REPLY: 2:5020/999 aaaa0001", "Another"};
    // Answers B by its REPLY, but was saved as an answer to 1 already.
    preset.Lines = {"\x01REPLY: 2:5020/1 0000000b", "Kept"};
    preset.ReplyTo = 1;
    b.Lines = {"\x01MSGID: 2:5020/1 0000000b", "B"};
    return {a, r2, r3, preset, b};
  }

  MsgTree t;
};

TEST_F(LinkMessagesTest, LinksThreadsOfEchoAndNewsBasesOnly) {
  TMsgBaseRec echo = t.AddBase("echo", ntEchoMail);
  TMsgBaseRec news = t.AddBase("news", ntNewsGroup);
  TMsgBaseRec local = t.AddBase("local", ntLocal);
  TMsgBaseRec net = t.AddBase("net", ntNetMail);
  TMsgBaseRec priv = t.AddBase("priv", ntEchoMail, [](TMsgBaseRec& b) { b.Flags = mbfPrivate; });
  TMsgBaseRec nolink =
      t.AddBase("nolink", ntEchoMail, [](TMsgBaseRec& b) { b.Flags = mbfNoLinking; });
  TMsgBaseRec badsig = t.AddBase("badsig", ntEchoMail);
  for (const TMsgBaseRec& b : {echo, news, local, net, priv, nolink, badsig}) t.Save(b, Thread());
  std::string jhr = ReadFileBytes(MsgBasePath(badsig) + ".jhr");
  jhr[1] = 'X';
  WriteFileBytes(MsgBasePath(badsig) + ".jhr", jhr);
  std::vector<std::string> untouched;
  for (const TMsgBaseRec& b : {local, net, priv, nolink, badsig}) {
    untouched.push_back(ReadFileBytes(MsgBasePath(b) + ".jhr"));
  }

  LinkMessages();

  EXPECT_EQ(t.Tree.ResultLine(), "Results: Linked 4 msgs");
  for (const TMsgBaseRec& b : {echo, news}) {
    std::vector<TJamMsgHeader> h = t.Headers(b);
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0].Reply1st, 2u);
    EXPECT_EQ(h[1].ReplyTo, 1u);
    EXPECT_EQ(h[1].ReplyNext, 3u);
    EXPECT_EQ(h[2].ReplyTo, 1u);
    EXPECT_EQ(h[2].ReplyNext, 0u);
    EXPECT_EQ(h[3].ReplyTo, 1u);  // as it was saved
    EXPECT_EQ(h[4].Reply1st, 0u);
    EXPECT_EQ(h[0].ReplyTo, 0u);
  }
  size_t i = 0;
  for (const TMsgBaseRec& b : {local, net, priv, nolink, badsig}) {
    EXPECT_EQ(ReadFileBytes(MsgBasePath(b) + ".jhr"), untouched[i++]) << b.FileName.Str();
  }

  const std::string linked = ReadFileBytes(MsgBasePath(echo) + ".jhr");
  // A second run has nothing to write: a write to any header would fail.
  FaultEnv faults;
  ScopedEnv use(&faults);
  faults.FailWritesAfterBytes(0, kIoDiskWrite, ".jhr");
  LinkMessages();
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Linked 0 msgs");
  EXPECT_EQ(ReadFileBytes(MsgBasePath(echo) + ".jhr"), linked);
  for (const std::string& line : t.Tree.ProcessLog()) {
    EXPECT_EQ(line.find("Cannot write"), std::string::npos) << line;
  }
}

// The reply fields of message n (from 1) as they lie in the base's ".jhr".
void SetLinks(MsgTree& t, const TMsgBaseRec& b, size_t n, uint32_t to, uint32_t first,
              uint32_t next) {
  const std::string name = MsgBasePath(b) + ".jhr";
  std::string jhr = ReadFileBytes(name);
  const std::string jdx = ReadFileBytes(MsgBasePath(b) + ".jdx");
  const uint32_t at = RecordAt<TJamIndexRec>(jdx, 8 * (n - 1)).HdrOffset;
  const uint32_t fields[3] = {to, first, next};
  std::memcpy(&jhr[at + offsetof(TJamMsgHeader, ReplyTo)], fields, sizeof fields);
  WriteFileBytes(name, jhr);
}

// What a run that stopped half way left (a chain field written before the
// reply-to it goes with), or an older run's link of a message to itself:
// the next run gives every reply its parent and leaves no message naming
// itself, so that a reader's walk of the thread ends.
TEST_F(LinkMessagesTest, ARunAfterOneStoppedHalfWayLinksEachReplyOnceAndNoneToItself) {
  struct Links {
    uint32_t to, first, next;
  };
  struct Case {
    const char* what;
    std::vector<Links> before, after;  // messages 1 to 3
  };
  const Case cases[] = {
      {"1's first reply 2 written, 2's reply-to not",
       {{0, 2, 0}, {0, 0, 0}, {0, 0, 0}},
       {{0, 2, 0}, {1, 0, 3}, {1, 0, 0}}},
      {"1's first reply names itself",
       {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
       {{0, 2, 0}, {1, 0, 3}, {1, 0, 0}}},
      // What such a run and then an older version left: 2 names itself, 3
      // answers 1 outside its chain. The loop goes; the rest stays.
      {"2's next reply names itself",
       {{0, 2, 0}, {1, 0, 2}, {1, 0, 0}},
       {{0, 2, 0}, {1, 0, 0}, {1, 0, 0}}},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMsgBaseRec b = t.AddBase("half" + std::to_string(++k));
    std::vector<TestMsg> msgs = Thread();
    msgs.resize(3);
    t.Save(b, msgs);
    for (size_t n = 0; n < 3; ++n) {
      SetLinks(t, b, n + 1, c.before[n].to, c.before[n].first, c.before[n].next);
    }
    LinkMessages();
    std::vector<TJamMsgHeader> h = t.Headers(b);
    ASSERT_EQ(h.size(), 3u);
    for (size_t n = 0; n < 3; ++n) {
      SCOPED_TRACE("message " + std::to_string(n + 1));
      EXPECT_EQ(h[n].ReplyTo, c.after[n].to);
      EXPECT_EQ(h[n].Reply1st, c.after[n].first);
      EXPECT_EQ(h[n].ReplyNext, c.after[n].next);
    }
  }
}

// Links written up to any write, as a run stopped there (or whose disk
// filled) leaves them, then a run to the end: the base is linked as by one
// run, and none of the states between names a message as its own reply.
// Some answers come before the message they answer, so that a reply's
// chain field lies in a later header than the reply.
TEST_F(LinkMessagesTest, ARunStoppedAfterAnyWriteIsFinishedByTheNext) {
  std::vector<TestMsg> msgs;
  auto msg = [](const std::string& msgid, const std::string& reply) {
    TestMsg m;
    if (!msgid.empty()) m.Lines = {"\x01MSGID: 2:5020/1 " + msgid};
    if (!reply.empty()) m.Lines.push_back("\x01REPLY: 2:5020/1 " + reply);
    m.Lines.push_back("Text");
    return m;
  };
  msgs = {msg("00000001", "0000000c"), msg("00000002", "0000000c"), msg("0000000c", ""),
          msg("00000004", "0000000c"), msg("00000005", "00000004"), msg("00000006", "00000001"),
          msg("00000007", "00000004")};
  TMsgBaseRec clean = t.AddBase("clean");
  t.Save(clean, msgs);
  int64_t bytes = 0;
  {
    FaultEnv counting;
    ScopedEnv use(&counting);
    LinkMessages();
    bytes = counting.Counters().bytes_written;
  }
  auto links = [&](const TMsgBaseRec& b) {
    std::string s;
    for (const TJamMsgHeader& h : t.Headers(b)) {
      s += std::to_string(h.ReplyTo) + "/" + std::to_string(h.Reply1st) + "/" +
           std::to_string(h.ReplyNext) + " ";
    }
    return s;
  };
  const std::string want = links(clean);
  // 3 starts the thread that 1, 2 and 4 answer; 5 and 7 answer 4, 6 answers 1.
  ASSERT_EQ(want, "3/6/2 3/0/4 0/1/0 3/5/0 4/0/7 1/0/0 4/0/0 ");
  // Several headers' links go out in one write: a write that stops part
  // way, at any byte, still leaves no reply-to without its chain. The
  // bytes between the fields go back as they are, so a stop among them is
  // a stop after the field before: every 7th byte reaches each such gap
  // (64 bytes and more) and cuts inside fields at every offset;
  // KELVO_FULL_SWEEPS=1 stops at every byte.
  ASSERT_GT(bytes, 5 * 12);
  const char* full = std::getenv("KELVO_FULL_SWEEPS");
  const int64_t step = full != nullptr && std::string(full) == "1" ? 1 : 7;
  for (int64_t k = 0; k < bytes; k += step) {
    SCOPED_TRACE("writes stop after " + std::to_string(k) + " bytes");
    TMsgBaseRec b = t.AddBase("stop" + std::to_string(k));
    // This base alone is linked, so that the stops of all the bytes are
    // not one run over all the bases made before.
    WriteFileBytes(MsgBasesFileName(), std::string(reinterpret_cast<const char*>(&b), sizeof b));
    t.Save(b, msgs);
    {
      FaultEnv faults;
      ScopedEnv use(&faults);
      faults.FailWritesAfterBytes(k, kIoDiskWrite, MsgBasePath(b) + ".jhr");
      LinkMessages();
    }
    EXPECT_EQ(JamBaseFaults(MsgBasePath(b)), "");
    LinkMessages();
    EXPECT_EQ(links(b), want);
  }
}

// Links go into a base only under its JAM lock: while another program
// holds it, the base keeps every byte; and what is written is the reply
// fields alone.
TEST_F(LinkMessagesTest, LinksAreWrittenUnderTheJamLockAndNothingElse) {
  FaultEnv faults;
  ScopedEnv use(&faults);
  faults.InstantSleep(true);
  TMsgBaseRec b = t.AddBase("locked");
  t.Save(b, Thread());
  const std::string name = MsgBasePath(b) + ".jhr";
  const std::string before = ReadFileBytes(name);
  {
    OtherProcessLock other(name);
    ASSERT_TRUE(other.locked());
    LinkMessages();
    EXPECT_EQ(ReadFileBytes(name), before);
    EXPECT_TRUE(t.Tree.LogHas("    Base locked (error 5); not linked"));
    EXPECT_EQ(t.Tree.ResultLine(), "Results: Linked 0 msgs");
  }
  LinkMessages();
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Linked 2 msgs");
  const std::string after = ReadFileBytes(name);
  ASSERT_EQ(after.size(), before.size());
  // Every byte outside the reply fields (offsets 24 to 35 of each header)
  // is as it was.
  std::string masked_before = before, masked_after = after;
  const std::string jdx = ReadFileBytes(MsgBasePath(b) + ".jdx");
  for (size_t e = 0; e + 8 <= jdx.size(); e += 8) {
    const uint32_t at = RecordAt<TJamIndexRec>(jdx, e).HdrOffset;
    for (size_t i = 24; i < 36; ++i) masked_before[at + i] = masked_after[at + i] = 0;
  }
  EXPECT_TRUE(masked_after == masked_before);
  EXPECT_NE(after, before);
}

// A header is written only where it was read, when the index names that
// offset for its number: a damaged index never sends the links of one
// message into another, nor to an offset that is no header.
TEST_F(LinkMessagesTest, DamagedIndexEntriesAreNotWrittenThrough) {
  struct Case {
    const char* what;
    size_t entry;        // the index entry damaged
    uint32_t to_crc;     // what it is made
    int64_t offset_of;   // -1: deleted, else the header of this entry
    uint32_t msg_num;    // not 0: the index is left, the header gets this number
  };
  const Case cases[] = {
      {"entry of 3 names the header of 1", 2, 0x12345678, 0, 0},
      {"entry of 2 deleted", 1, kNone, -1, 0},
      {"header of 2 carries another number", 1, 0, 0, 9},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMsgBaseRec b = t.AddBase("dmg" + std::to_string(++n));
    std::vector<TestMsg> msgs = Thread();
    msgs.resize(3);
    t.Save(b, msgs);
    const std::string jdx_name = MsgBasePath(b) + ".jdx";
    std::string jdx = ReadFileBytes(jdx_name);
    if (c.msg_num != 0) {
      const std::string jhr_name = MsgBasePath(b) + ".jhr";
      std::string jhr = ReadFileBytes(jhr_name);
      uint32_t at = RecordAt<TJamIndexRec>(jdx, 8 * c.entry).HdrOffset;
      std::memcpy(&jhr[at + offsetof(TJamMsgHeader, MsgNum)], &c.msg_num, sizeof c.msg_num);
      WriteFileBytes(jhr_name, jhr);
    } else {
      TJamIndexRec e{c.to_crc, c.offset_of < 0 ? kNone : RecordAt<TJamIndexRec>(jdx, 8 * c.offset_of).HdrOffset};
      std::memcpy(&jdx[8 * c.entry], &e, sizeof e);
      WriteFileBytes(jdx_name, jdx);
    }
    const int64_t jhr_size = FileSizeOf(MsgBasePath(b) + ".jhr");
    const std::vector<TJamMsgHeader> before = t.Headers(b);

    LinkMessages();

    std::vector<TJamMsgHeader> h = t.Headers(b);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(FileSizeOf(MsgBasePath(b) + ".jhr"), jhr_size);
    // The damaged entry's message keeps its header; the others are linked.
    EXPECT_EQ(h[c.entry].ReplyTo, before[c.entry].ReplyTo);
    EXPECT_EQ(h[c.entry].ReplyNext, before[c.entry].ReplyNext);
    EXPECT_EQ(h[0].ReplyTo, 0u);
    EXPECT_EQ(h[0].Reply1st, 2u);
    if (c.entry != 1) {
      EXPECT_EQ(h[1].ReplyTo, 1u);
    }
    if (c.entry != 2) {
      EXPECT_EQ(h[2].ReplyTo, 1u);
    }
    std::vector<std::string> log = t.Tree.ProcessLog();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "    Links of 1 msgs not written: index or header not as read"),
              log.end());
  }
}

}  // namespace
}  // namespace kelvo::test
