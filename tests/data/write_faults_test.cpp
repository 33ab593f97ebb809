// The list operations on a failing disk and on files another program holds:
// a write that did not happen is reported, and a file that could not be
// opened is never replaced by an empty one.
#include "data/data_files.h"
#include "data/echo_node.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/link_file.h"
#include "data/msg_base.h"
#include "data_fixture.h"
#include "support/fault_env.h"

namespace kelvo::test {
namespace {

class WriteFaultsTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    faults_.InstantSleep(true);
    area_.Path = dir_.Path();
    area_.FileName = "area";
    base_.FileName = "files";
    node_.Index = 3;
    WriteRecords(kEchoNodesFile, std::vector{node_});
    WriteRecords(kMsgBasesFile, std::vector{area_});
    WriteRecords("area.lnk", std::vector<int32_t>{1, 2});
  }

  FaultEnv faults_;
  ScopedEnv use_{&faults_};
  TMsgBaseRec area_{};
  TFileBaseRec base_{};
  TEchoNodeRec node_{};
};

TEST_F(WriteFaultsTest, FailedWritesAreReported) {
  faults_.FailWritesAfterBytes(0);
  TMsgBaseRec mb{};
  EXPECT_FALSE(AppendMsgBase(mb));
  EXPECT_FALSE(AppendFileBase(base_));
  EXPECT_FALSE(WriteDfxEntry(base_, -1, "x.zip"));
  EXPECT_FALSE(AddLink(area_, 9));
  EXPECT_FALSE(RemoveLink(area_, 1));
  node_.Active = 1;
  EXPECT_FALSE(UpdateNode(node_));
  TFileListRec entry{};
  entry.FileName = "x.zip";
  EXPECT_FALSE(AddFileToBase(base_, entry, {"line"}));
  faults_.ClearFaults();

  // An add that fills the disk half way leaves nothing of itself: the next
  // add lands where it would have.
  TFileListRec first{};
  first.FileName = "first.zip";
  ASSERT_TRUE(AddFileToBase(base_, first, {"first"}));
  const std::string dir = ReadFileBytes(dir_ / "files.dir");
  const std::string des = ReadFileBytes(dir_ / "files.des");
  const std::string dfx = ReadFileBytes(dir_ / "files.dfx");
  for (const char* full : {".des", ".dir", ".dfx"}) {
    SCOPED_TRACE(full);
    TListingStep step = TListingStep::kDes;
    faults_.FailWritesAfterCalls(0, kIoDiskWrite, full, true);
    EXPECT_FALSE(AddFileToBase(base_, entry, {"a line"}, &step));
    faults_.ClearFaults();
    EXPECT_EQ(step, std::string(full) == ".des"   ? TListingStep::kDes
                    : std::string(full) == ".dir" ? TListingStep::kDir
                                                  : TListingStep::kDfx);
    EXPECT_EQ(ReadFileBytes(dir_ / "files.dir"), dir);
    EXPECT_EQ(ReadFileBytes(dir_ / "files.des"), des);
    EXPECT_EQ(ReadFileBytes(dir_ / "files.dfx"), dfx);
  }

  faults_.FailCloses(kIoDiskWrite, ".lnk");
  EXPECT_FALSE(AddLink(area_, 9));
  faults_.ClearFaults();
  EXPECT_EQ(ReadRecords<TEchoNodeRec>(kEchoNodesFile)[0].Active, 0);
}

TEST_F(WriteFaultsTest, LockedFilesAreNeverEmptied) {
  faults_.FailOpens(".lnk", kIoAccessDenied);
  EXPECT_FALSE(AddLink(area_, 9));
  EXPECT_FALSE(RemoveLink(area_, 1));
  faults_.FailOpens(".dat", kIoAccessDenied);
  TMsgBaseRec mb{};
  EXPECT_FALSE(AppendMsgBase(mb));
  EXPECT_FALSE(UpdateNode(node_));
  faults_.ClearFaults();
  EXPECT_EQ(ReadLinks(LinkFileName(area_)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ReadRecords<TMsgBaseRec>(kMsgBasesFile).size(), 1u);
  EXPECT_EQ(ReadRecords<TEchoNodeRec>(kEchoNodesFile).size(), 1u);
}

}  // namespace
}  // namespace kelvo::test
