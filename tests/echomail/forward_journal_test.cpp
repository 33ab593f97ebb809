// The forwarding journal of the import: what a commit records, and how the
// start of the next run puts the link packets back as the last commit left
// them after a run that stopped.
#include "echomail/forward_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/paths.h"
#include "echomail/pkt_writer.h"
#include "outbound_fixture.h"
#include "support/fault_env.h"
#include "support/pkt_read.h"

namespace kelvo {
namespace {

class ForwardJournalTest : public test::OutboundTest {
 protected:
  std::string Dir() const { return ForwardPacketPath(); }
  std::string File() const { return root / "data/echofwd.dat"; }

  // A link packet of the node, open, with the messages of the subjects.
  std::unique_ptr<TPktWriter> Open(const std::string& name, const std::vector<std::string>& subjects) {
    test::MakeDirs(Dir());
    auto w = std::make_unique<TPktWriter>();
    TNetAddress to{2, 500, 20, 0};
    EXPECT_TRUE(w->Create(Dir() + name, MakePktHeader(Config.NetAddress[0], to, "", GetNow())));
    for (const std::string& s : subjects) Add(*w, s);
    return w;
  }
  static void Add(TPktWriter& w, const std::string& subject) {
    TNetAddress to{2, 500, 20, 0};
    std::vector<std::string> lines = {"AREA:TEST", "Text of " + subject};
    EXPECT_TRUE(w.WriteMessage(MakePktMsgHeader(Config.NetAddress[0], to, 0, GetNow()), "All", "Me",
                               subject, lines));
  }
  // The subjects of a packet, and whether it reads to its end bytes.
  std::vector<std::string> Subjects(const std::string& name) {
    std::vector<std::string> s;
    const test::PacketFile p = test::ReadPacketFile(Dir() + name);
    if (!p.opened) return {"(no packet)"};
    for (const test::PacketMsg& m : p.msgs) s.push_back(m.subject);
    return s;
  }
  TEchoMailLinkRec Link(std::unique_ptr<TPktWriter> w) {
    TEchoMailLinkRec link;
    link.PktFile = std::move(w);
    return link;
  }
};

// A run stopped with: a packet still open that has grown past its commit,
// half a message included; one that was complete at the commit; one begun
// after it. The next start ends the first after its committed messages,
// keeps the second, and deletes the third; doing it twice changes nothing.
TEST_F(ForwardJournalTest, TheStartPutsThePacketsBackAsTheLastCommitLeftThem) {
  {
    TForwardJournal journal(File(), Dir());
    EXPECT_TRUE(journal.Recover());
    EXPECT_EQ(journal.Seq(), 0u);
    TEchoMailLinks links;
    links.push_back(Link(Open("00000001.2", {"One", "Two"})));
    std::unique_ptr<TPktWriter> done = Open("00000002.2", {"Done"});
    ASSERT_TRUE(done->Finish());
    ASSERT_TRUE(journal.Commit(links));
    EXPECT_EQ(journal.Seq(), 1u);

    Add(*links[0].PktFile, "Three");  // after the commit: cut off
    ASSERT_TRUE(links[0].PktFile->Flush());
    links[0].PktFile->Abandon();
    test::WriteFileBytes(Dir() + "00000001.2",
                         test::ReadFileBytes(Dir() + "00000001.2") + std::string("\x02\x00\x14", 3));
    std::unique_ptr<TPktWriter> later = Open("00000003.2", {"Later"});
    later->Abandon();
  }
  TForwardJournal journal(File(), Dir());
  EXPECT_TRUE(journal.Recover());
  EXPECT_EQ(journal.Seq(), 1u);
  EXPECT_EQ(Subjects("00000001.2"), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(Subjects("00000002.2"), std::vector<std::string>{"Done"});
  EXPECT_FALSE(FileExist(Dir() + "00000003.2"));

  auto before = test::ReadFileBytes(Dir() + "00000001.2");
  TForwardJournal again(File(), Dir());
  EXPECT_TRUE(again.Recover());
  EXPECT_EQ(test::ReadFileBytes(Dir() + "00000001.2"), before);
  EXPECT_TRUE(again.HasPackets());
}

// Before the first commit there is no journal: every packet holds copies
// that were never committed.
TEST_F(ForwardJournalTest, WithoutACommitEveryPacketGoes) {
  Open("00000001.2", {"One"})->Abandon();
  TForwardJournal journal(File(), Dir());
  EXPECT_TRUE(journal.Recover());
  EXPECT_FALSE(journal.HasPackets());
  EXPECT_FALSE(FileExist(File()));
}

// A commit that cannot be written leaves the journal at the commit before
// (the toss journal's lists still name it), also when the disk fills up
// within its write and part of it lands; the bundling then tidies it.
TEST_F(ForwardJournalTest, AFailedCommitKeepsTheLastOne) {
  for (const bool torn : {false, true}) {
    SCOPED_TRACE(torn ? "part of the write lands" : "nothing of the write lands");
    std::filesystem::remove_all(Dir());
    std::filesystem::remove(File());
    TForwardJournal journal(File(), Dir());
    EXPECT_TRUE(journal.Recover());
    TEchoMailLinks links;
    links.push_back(Link(Open("00000001.2", {"One"})));
    ASSERT_TRUE(journal.Commit(links));
    links.push_back(Link(Open("00000002.2", {"Other"})));
    {
      FaultEnv faults;
      test::ScopedEnv use(&faults);
      // A second commit: the one before then lies in the other slot, where
      // the failed write goes.
      ASSERT_TRUE(journal.Commit(links));
      faults.FailRenamesTo("echofwd.dat", kIoAccessDenied);
      faults.FailWritesAfterCalls(0, kIoDiskWrite, "echofwd.dat", torn);
      Add(*links[0].PktFile, "Two");
      EXPECT_FALSE(journal.Commit(links));
    }
    EXPECT_EQ(journal.Seq(), 2u);
    for (TEchoMailLinkRec& link : links) link.PktFile->Abandon();
    {
      // The next run puts the packet back as commit 2 left it.
      TForwardJournal next(File(), Dir());
      EXPECT_TRUE(next.Recover());
      EXPECT_EQ(next.Seq(), 2u);
      EXPECT_EQ(Subjects("00000001.2"), std::vector<std::string>{"One"});
    }
    (void)DeleteFile(Dir() + "00000001.2");  // bundled
    (void)DeleteFile(Dir() + "00000002.2");
    EXPECT_TRUE(journal.Tidy());
    TForwardCommit last;
    ASSERT_TRUE(ReadForwardCommit(test::ReadFileBytes(File()), &last));
    EXPECT_EQ(last.Seq, 2u);
    EXPECT_TRUE(last.Packets.empty());
  }
}

}  // namespace
}  // namespace kelvo
