// kelvo-data init and a whole run of kelvo on the tree: what the file base
// processes and the nodelist merge make of the sample files.
#include <gtest/gtest.h>

#include <string>

#include "data/file_base.h"
#include "sample_tree.h"

namespace kelvo::test {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class InitFileProcessesTest : public SampleTreeTest {};

TEST_F(InitFileProcessesTest, TheRunListsMergesAndPacksTheSampleFiles) {
  // The deleted entry's ".dfx" slot is empty (all ones) from the start, so
  // the duplicate check does not see the deleted file; the gone one it does.
  const std::string dfx = ReadFileBytes(root_ + "data/sysutils.dfx");
  ASSERT_EQ(dfx.size(), 16u);
  EXPECT_EQ(dfx.substr(0, 8), std::string(8, '\xff'));
  const uint64_t gone = FileNameCrc("GONE.ZIP");
  EXPECT_EQ(dfx.substr(8), std::string(reinterpret_cast<const char*>(&gone), 8));

  ASSERT_NO_FATAL_FAILURE(RunKelvo());

  // FILEBONE.NA: the nodelist area exists already; the other two are made.
  EXPECT_TRUE(Has(log_, "Results: Created 2 base(s)")) << log_;
  EXPECT_TRUE(Has(ReadFileBytes(root_ + "data/fbases.dat"), "pc_utils"));
  // FILES.BBS names two files that are there and one that is not; the mass
  // upload lists the two dropped in, one with its FILE_ID.DIZ.
  EXPECT_TRUE(Has(log_, "Results: Imported 2 file(s)"));
  EXPECT_TRUE(Has(log_, "files/sysutils/MISSING.ZIP does not exist"));
  EXPECT_TRUE(Has(log_, "Results: Uploaded 2 file(s)"));
  const std::string all = ReadFileBytes(root_ + "allfiles.txt");
  EXPECT_TRUE(Has(all, "  What changed\r\n" + std::string(27, ' ') +
                           "from one version to the next\r\n"));
  EXPECT_TRUE(Has(all, "TOOL10.ZIP\r\n"));
  EXPECT_TRUE(Has(all, "  Kelvo sample tool v1.0\r\n"));
  EXPECT_TRUE(Has(all, "NOTES.DOC\r\n"));
  EXPECT_FALSE(Has(all, "OLDTOOL.ZIP"));  // deleted
  // The archived issue is the newer one; comments and Down lines go.
  const std::string nodelist = ReadFileBytes(root_ + "data/nodelist.txt");
  EXPECT_TRUE(Has(nodelist, ",999,Kelvo_Sample,"));
  EXPECT_TRUE(Has(nodelist, "Pvt,997,"));
  EXPECT_FALSE(Has(nodelist, ";"));
  EXPECT_FALSE(Has(nodelist, "Down,"));
  // The pack, last, removes the deleted entry and takes the gone file offline.
  EXPECT_TRUE(Has(log_, "    Removing entry OLDTOOL.ZIP"));
  EXPECT_TRUE(Has(log_, "    Setting OFFLINE GONE.ZIP"));
  EXPECT_FALSE(Has(ReadFileBytes(root_ + "data/sysutils.dir"), "OLDTOOL.ZIP"));
}

}  // namespace
}  // namespace kelvo::test
