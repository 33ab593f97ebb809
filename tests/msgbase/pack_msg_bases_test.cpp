#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/jam_crc.h"
#include "msgbase/open_base.h"
#include "msgbase/pack_fixture.h"
#include "platform/env.h"
#include "runner/globals.h"
#include "app/processes.h"
#include "support/fault_env.h"
#include "support/jam_check.h"

namespace kelvo::test {
namespace {

std::vector<TJamLastReadRec> LastReads(const TMsgBaseRec& b) {
  std::string bytes = ReadFileBytes(MsgBasePath(b) + ".jlr");
  std::vector<TJamLastReadRec> out;
  for (size_t at = 0; at + 16 <= bytes.size(); at += 16) out.push_back(RecordAt<TJamLastReadRec>(bytes, at));
  return out;
}

std::string Show(const std::vector<TJamLastReadRec>& recs) {
  std::string s;
  for (const TJamLastReadRec& r : recs) {
    s += std::to_string(r.UserId) + ":" + std::to_string(r.LastReadMsg) + "/" +
         std::to_string(r.HighReadMsg) + " ";
  }
  return s;
}

uint32_t Mark(const TMsgBaseRec& b) {
  bool exists = false;
  uint32_t mark = 0;
  ReadExportMark(ExportMarkName(b), &exists, &mark);
  return exists ? mark : 0xDEAD;
}

class PackMessageBasesTest : public ::testing::Test {
 protected:
  MsgTree t;
};

TEST_F(PackMessageBasesTest, RenumbersMessagesLinksLastReadsAndTheExportMark) {
  TMsgBaseRec fido = MakeFiveMessageBase(t);
  TMsgBaseRec quiet = t.AddBase("quiet");
  t.Save(quiet, std::vector<TestMsg>(2));
  TMsgBaseRec marked = t.AddBase("marked");
  t.Save(marked, std::vector<TestMsg>(2));
  t.Delete(marked, {2});
  EXPECT_EQ(WriteExportMark(ExportMarkName(marked), 2), 0);
  AddFiveUsers(t);

  PackMessageBases();

  EXPECT_EQ(t.Tree.ProcessLog(), (std::vector<std::string>{
                                     "Process: Packing Message Bases",
                                     "  Base fido",
                                     "      Removed 2 msgs",
                                     "  Base quiet",
                                     "      Removed 0 msgs",
                                     "  Base marked",
                                     "      Removed 1 msgs",
                                     "Results: Removed 3 msgs in 3 bases",
                                 }));
  std::vector<ReadMsg> msgs = t.Read(fido);
  ASSERT_EQ(msgs.size(), 3u);
  EXPECT_EQ(msgs[0].number, 1u);
  EXPECT_EQ(msgs[1].subject, "Subject 3");
  EXPECT_EQ(msgs[2].subject, "Subject 5");
  EXPECT_EQ(msgs[2].number, 3u);
  EXPECT_EQ(msgs[1].lines, (std::vector<std::string>{"\x01MSGID: 2:5020/999 00000003",
                                                     "Text of message 3"}));
  // Local, read and private go over, hold and file request do not.
  EXPECT_EQ(msgs[0].attr, kJamLocal | kJamRead | kJamPrivate | kJamTypeEcho);
  EXPECT_EQ(msgs[0].orig, (TNetAddress{2, 5020, 999, 0}));
  std::vector<TJamMsgHeader> h = t.Headers(fido);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].Reply1st, 2u);   // old 3
  EXPECT_EQ(h[1].ReplyTo, 1u);
  EXPECT_EQ(h[1].ReplyNext, 0u);  // old 4 is gone
  EXPECT_EQ(h[2].ReplyTo, 2u);    // old 3
  EXPECT_EQ(h[1].MsgIdCrc, JamCrc("2:5020/999 00000003"));
  auto jam = OpenJamBase(MsgBasePath(fido));
  EXPECT_EQ(jam->ActiveMsgCount(), 3u);
  EXPECT_EQ(jam->HeaderInfo().ModCounter, 3u);
  jam->CloseBase();

  // One record per account that is not deleted. Ann had read up to old 4,
  // which is gone: she has read up to old 3 (now 2), so new 3 stays new.
  EXPECT_EQ(Show(LastReads(fido)), "1:2/2 2:3/3 3:0/0 5:1/1 ");
  EXPECT_EQ(LastReads(fido)[0].UserCrc, JamCrc("ann author"));
  EXPECT_EQ(Show(LastReads(quiet)), "1:0/0 2:0/0 3:0/0 5:0/0 ");
  EXPECT_EQ(Mark(fido), 2u);
  EXPECT_EQ(Mark(marked), 0u);  // it named a deleted message
  EXPECT_EQ(Mark(quiet), 0xDEADu);  // no mark is made where none was
  EXPECT_TRUE(Leftovers(t.MsgsDir()).empty());
  EXPECT_TRUE(ListDirectory(TempPath).empty());
}

// A users file that is missing, or empty or torn as while the BBS writes
// it anew: the old records are kept, renumbered, and the log says so.
TEST_F(PackMessageBasesTest, WithoutAWholeUsersFileTheOldLastReadRecordsAreRenumbered) {
  TMsgBaseRec fido = MakeFiveMessageBase(t);
  const BaseFiles unpacked(fido);
  AddFiveUsers(t);
  const std::string users = ReadFileBytes(UsersFileName());
  struct Case {
    const char* what;
    std::string bytes;  // "-": no file
  };
  const Case cases[] = {{"missing", "-"},
                        {"empty", ""},
                        {"shorter than one record", users.substr(0, 500)},
                        {"one account and a part of the next", users.substr(0, 1536 + 700)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unpacked.Restore();
    (void)DeleteFile(UsersFileName());
    if (c.bytes != "-") WriteFileBytes(UsersFileName(), c.bytes);
    PackMessageBases();
    EXPECT_EQ(Show(LastReads(fido)), "1:2/2 2:3/3 4:3/3 5:1/1 ");
    EXPECT_TRUE(t.Tree.LogHas("  " + UsersFileName() +
                              " is missing, empty or torn: last-read records are kept, renumbered"));
  }
}

TEST_F(PackMessageBasesTest, WithoutBaseListNothingIsPacked) {
  PackMessageBases();
  EXPECT_EQ(t.Tree.ResultLine(), "Results: Removed 0 msgs in 0 bases");
}

// A message as another tosser stores it: the names first, kinds this
// system does not write, more than 6 KB of subfields with the subject
// after them, wrong MSGID and REPLY CRCs (crashmail's are), a text with a
// line of exactly 80 characters, CP866 and no CR at its end. A pack copies
// every subfield and every text byte as it was, at every pack, and makes
// the CRCs from the texts.
TEST_F(PackMessageBasesTest, MessagesAreCopiedByteForByte) {
  TMsgBaseRec b = t.AddBase("other");
  std::vector<RawSubfield> sf = {{2, "Ann Author"}, {3, "All"},
                                 {0, "2:5020/1"},   {4, "2:5020/1 0badcafe"},
                                 {5, "2:5020/2 12345678"}, {8, "2:5020/1 @20260305.130459.UTC crash"},
                                 {9, "a kind of its own"}, {2000, "CHRS: CP866 2"}};
  for (int i = 0; i < 25; ++i) sf.push_back({2001, "5020/1 " + std::string(240, static_cast<char>('0' + i % 10))});
  sf.push_back({2002, "5020/1 999"});
  sf.push_back({6, "The subject after the SEEN-BY"});
  const std::string text = std::string(80, '=') + "\r\x8f\xe0\xa8\xa2\xa5\xe2, \x8d\xa0\xe1\xe2\xef!\r" +
                           std::string(2000, 'u') + "\r\nthe end, no CR";
  TJamMsgHeader h;
  std::memset(&h, 0, sizeof h);
  h.Revision = 1;
  h.MsgIdCrc = 0x1234;
  h.ReplyCrc = 0x5678;
  h.PasswordCrc = kJamNoCrc;
  h.DateWritten = 1772716799;
  h.DateProcessed = 1772716800;
  h.Attribute = kJamTypeEcho | kJamSent;
  RawJamBase raw;
  TJamMsgHeader gone = h;
  gone.MsgNum = 1;
  gone.Attribute |= kJamDeleted;
  raw.Add(gone, {{3, "All"}}, "deleted\r", JamCrc("All"));
  h.MsgNum = 2;
  raw.Add(h, sf, text, 0x9999);
  raw.Write(MsgBasePath(b));

  PackMessageBases();
  const std::string jhr = ReadFileBytes(MsgBasePath(b) + ".jhr");
  for (int pack = 1; pack <= 2; ++pack) {
    SCOPED_TRACE(pack);
    const std::string now = ReadFileBytes(MsgBasePath(b) + ".jhr");
    EXPECT_EQ(RawSubfields(now, kJamHeaderInfoSize), sf);
    EXPECT_EQ(ReadFileBytes(MsgBasePath(b) + ".jdt"), text);
    const auto packed = RecordAt<TJamMsgHeader>(now, kJamHeaderInfoSize);
    EXPECT_EQ(packed.MsgIdCrc, JamCrc("2:5020/1 0badcafe"));
    EXPECT_EQ(packed.ReplyCrc, JamCrc("2:5020/2 12345678"));
    EXPECT_EQ(packed.DateWritten, h.DateWritten);
    EXPECT_EQ(packed.DateProcessed, h.DateProcessed);
    EXPECT_EQ(RecordAt<TJamIndexRec>(ReadFileBytes(MsgBasePath(b) + ".jdx"), 0).ToCrc, JamCrc("All"));
    EXPECT_EQ(JamBaseFaults(MsgBasePath(b)), "");
    // The next night's pack finds nothing to change.
    EXPECT_EQ(now.substr(kJamHeaderInfoSize), jhr.substr(kJamHeaderInfoSize));
    PackMessageBases();
  }
  std::vector<ReadMsg> msgs = t.Read(b);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].subject, "The subject after the SEEN-BY");
  EXPECT_EQ(msgs[0].from, "Ann Author");
}

// Any error on the way leaves the base as it was: a temporary base that
// cannot be written, an old base that cannot be read, last-read records
// that cannot be opened.
TEST_F(PackMessageBasesTest, ABaseWhoseCopyFailsIsLeftAsItWas) {
  TMsgBaseRec fido = MakeFiveMessageBase(t);
  AddFiveUsers(t);
  const BaseFiles old(fido);
  struct Case {
    const char* what;
    std::function<void(FaultEnv&)> arm;
    const char* log;
  };
  const Case cases[] = {
      {"temporary base full", [](FaultEnv& f) { f.FailWritesAfterBytes(1500, kIoDiskWrite, "msgpacktemp"); },
       "      Base left unchanged (error 101)"},
      {"old text unreadable", [](FaultEnv& f) { f.FailReads("fido.jdt"); },
       "      Base left unchanged (error 100)"},
      {"last-read records held", [](FaultEnv& f) { f.FailOpens("fido.jlr", kIoAccessDenied); },
       "      Base left unchanged (error 5)"},
      {"no room beside the base",
       [](FaultEnv& f) { f.FailRenamesTo("fido.jdx.new", kIoAccessDenied); },
       "      Base left unchanged (error 5)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultEnv faults;
    faults.InstantSleep(true);
    {
      ScopedEnv use(&faults);
      c.arm(faults);
      PackMessageBases();
    }
    std::vector<std::string> want = {"Process: Packing Message Bases", "  Base fido", c.log,
                                     "Results: Removed 0 msgs in 1 bases"};
    // Writes that failed end the process with a warning.
    std::vector<std::string> log = t.Tree.ProcessLog();
    if (std::string(c.log).find("(error 101)") != std::string::npos && log.size() == 6) {
      EXPECT_EQ(log.back(), "Status: WARNING");
      EXPECT_TRUE(log[4].find("write(s) to the disk failed in this process") != std::string::npos) << log[4];
      log.resize(4);
    }
    EXPECT_EQ(log, want);
    EXPECT_EQ(BaseFiles(fido).Bytes, old.Bytes);
    EXPECT_TRUE(Leftovers(t.MsgsDir()).empty());
    EXPECT_TRUE(ListDirectory(TempPath).empty());
  }
}

// A step of the replacement that fails leaves the old base or the packed
// one, whole, for the next open: never a mix, never nothing. Before the
// commit (a file staged beside the base, the marker) the old one stays;
// after it (a write into the base's own files, as on a full disk) the next
// open puts the packed one in place.
TEST_F(PackMessageBasesTest, AFailedStepOfTheReplacementLeavesOneWholeBase) {
  TMsgBaseRec fido = MakeFiveMessageBase(t);
  AddFiveUsers(t);
  const BaseFiles old(fido);
  const std::string old_state = Snapshot(t, fido);
  int64_t renames = 0;
  {
    FaultEnv counting;
    ScopedEnv use(&counting);
    PackMessageBases();
    renames = counting.Counters().renames;
  }
  const std::string new_state = Snapshot(t, fido);
  ASSERT_NE(old_state, new_state);
  ASSERT_EQ(renames, 5);  // five files staged; they go in place by writes

  struct Case {
    std::string what;
    std::function<void(FaultEnv&)> fault;
    bool committed;
  };
  std::vector<Case> cases;
  for (int64_t k = 1; k <= renames; ++k) {
    cases.push_back({"staging rename " + std::to_string(k) + " fails",
                     [k](FaultEnv& f) { f.FailNthRename(k, kIoAccessDenied); }, false});
  }
  cases.push_back({"the marker cannot be made",
                   [](FaultEnv& f) { f.FailOpens(".commit", kIoAccessDenied); }, false});
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr", ".xlr"}) {
    cases.push_back({std::string("writes into fido") + ext + " fail",
                     [ext](FaultEnv& f) {
                       f.FailWritesAfterBytes(0, kIoDiskWrite, std::string("fido") + ext);
                     },
                     true});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    old.Restore();
    {
      FaultEnv faults;
      ScopedEnv use(&faults);
      c.fault(faults);
      PackMessageBases();
    }
    EXPECT_EQ(FileExist(CommitMarkerName(old.Path)), c.committed);
    EXPECT_EQ(Snapshot(t, fido), c.committed ? new_state : old_state);
    EXPECT_FALSE(FileExist(CommitMarkerName(old.Path)));
    EXPECT_TRUE(Leftovers(t.MsgsDir()).empty());
  }
}

// While a committed replacement cannot be finished, the base is not opened
// (nor made anew) by anyone; once its files can be written it is the
// packed base.
TEST_F(PackMessageBasesTest, AHalfReplacedBaseIsNeverOpened) {
  TMsgBaseRec fido = MakeFiveMessageBase(t);
  const BaseFiles old(fido);
  PackMessageBases();
  const std::string new_state = Snapshot(t, fido);
  old.Restore();
  FaultEnv faults;
  faults.InstantSleep(true);
  {
    ScopedEnv use(&faults);
    faults.FailWritesAfterBytes(0, kIoDiskWrite, "fido.jdt");
    PackMessageBases();
    ASSERT_TRUE(FileExist(CommitMarkerName(old.Path)));
    EXPECT_EQ(OpenOrCreateBase(fido), nullptr);
    PurgeMessageBases();
    PackMessageBases();
    EXPECT_TRUE(FileExist(CommitMarkerName(old.Path)));
    EXPECT_TRUE(t.Tree.LogHas(
        "      Replacement unfinished (error 101), completed by the next open of the base"));
  }
  EXPECT_EQ(Snapshot(t, fido), new_state);
  EXPECT_FALSE(FileExist(CommitMarkerName(old.Path)));
}

// The scratch directory on another file system: the new files are copied
// beside the base instead of renamed there.
TEST_F(PackMessageBasesTest, ScratchDirectoryOnAnotherFileSystem) {
  TMsgBaseRec fido = MakeFiveMessageBase(t);
  AddFiveUsers(t);
  const BaseFiles old(fido);
  PackMessageBases();
  const std::string new_state = Snapshot(t, fido);

  old.Restore();
  {
    FaultEnv faults;
    ScopedEnv use(&faults);
    faults.FailRenamesTo(".new", kIoNotSameDevice);
    PackMessageBases();
  }
  EXPECT_EQ(Snapshot(t, fido), new_state);
  EXPECT_TRUE(ListDirectory(TempPath).empty());

  // And a real one, where the machine has it.
  FileInfo shm, here;
  if (CurrentEnv()->GetFileInfo("/dev/shm", &shm) != kIoOk || !shm.is_dir ||
      CurrentEnv()->GetFileInfo(t.MsgsDir(), &here) != kIoOk || shm.device == here.device) {
    GTEST_SKIP() << "no second file system";
  }
  TempDir scratch("/dev/shm/");
  old.Restore();
  const std::string saved = TempPath;
  TempPath = scratch.Path();
  PackMessageBases();
  TempPath = saved;
  EXPECT_EQ(Snapshot(t, fido), new_state);
  EXPECT_TRUE(ListDirectory(scratch.Path()).empty());
}

}  // namespace
}  // namespace kelvo::test
