// A pack of file bases on a busy BBS: other programs hold "fbases.dat" and
// a listing exclusively for a while, and a reader keeps reading the
// listings the way the BBS shows them. Kelvo waits for the locks, packs
// every base, and a reader never sees a listing whose entries and
// descriptions do not belong together.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/file_buffer.h"
#include "common/paths.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "robust/run_tree.h"
#include "support/lock_holder.h"
#include "support/peer_process.h"

namespace kelvo::test {
namespace {

const char* const kBases[] = {"utils", "games", "docs"};

// The description of each listed name.
using Descriptions = std::map<std::string, std::vector<std::string>>;

std::string EntryName(int i) { return "FILE" + std::to_string(i) + ".ZIP"; }

// Reads the listing of base_file the way the BBS shows it: ".dir" open (and
// its shared lock held) while the descriptions are read from ".des". 0 when
// every entry has its own description, 1 when one does not, 2 when a file
// could not be opened (another program holds it: the BBS tries again).
int ReadListing(const std::string& data_dir, const std::string& base_file,
                const Descriptions& want) {
  std::unique_ptr<TFileBuffer> dir, des;
  if (!OpenBuffered(dir, data_dir + base_file + ".dir", 4096, sizeof(TFileListRec), bmOpen,
                    kShareFull) ||
      !OpenBuffered(des, data_dir + base_file + ".des", 4096, 1, bmOpen, kShareFull)) {
    return 2;
  }
  int result = 0;
  TFileListRec entry;
  std::vector<std::string> lines;
  while (result == 0 && dir->ReadRecord(&entry)) {
    auto it = want.find(entry.FileName.Str());
    if (it == want.end() || !ReadDescLines(*des, entry.DescPtr, entry.DescLines, &lines) ||
        lines != it->second) {
      result = 1;
    }
  }
  (void)des->Close();
  (void)dir->Close();
  return result;
}

class BusyFilePackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kBases) {
      TFileBaseRec base = tree.AddBase(name);
      for (int i = 0; i < 40; ++i) {
        std::vector<std::string> desc;
        for (int l = 0; l <= i % 4; ++l) {
          desc.push_back("File " + std::to_string(i) + " line " + std::to_string(l));
        }
        descriptions[EntryName(i)] = desc;  // the same in every base
        tree.List(base, EntryName(i), 1000 + i, desc, i % 3 == 0 ? flfDeleted : 0);
      }
    }
    run.SetRunIni({"PackFileBases"}, "[PackFileBases]\r\ncheck_files=false\r\n");
    run.WriteConfig();
    run.Save();
    KelvoRun clean = run.Run();
    ASSERT_EQ(clean.status, 0) << clean.out;
    packed = Snapshot(tree.DataDir());
    run.Restore();
  }

  // Starts a reader that reads every listing over and over until the file
  // "stop" appears in the root; its exit status is the first bad result.
  void StartReader() {
    const std::string data = tree.DataDir(), stop = tree.Root() + "stop";
    reader.StartFunction(
        [data, stop, want = descriptions]() {
          int reads = 0;
          while (!FileExist(stop)) {
            for (const char* name : kBases) {
              int rc = ReadListing(data, name, want);
              if (rc == 1) return 1;
              if (rc == 0) ++reads;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
          }
          return reads > 0 ? 0 : 2;
        },
        60);
  }
  int StopReader() {
    WriteFileBytes(tree.Root() + "stop", "");
    return reader.Wait(10000);
  }

  BbsTree tree;
  RunTree run{tree.Root()};
  Descriptions descriptions;
  std::map<std::string, std::string> packed;  // the data directory after a clean pack
  PeerProcess reader;
};

TEST_F(BusyFilePackTest, WaitsForLockedFilesWhileTheListingsAreRead) {
  // Both locks go before the retries run out: the base list after a
  // second, the second base's listing half a second later.
  LockHolder bases(tree.DataDir() + "fbases.dat", true, 1);
  ASSERT_TRUE(bases.Held());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  LockHolder listing(tree.DataDir() + "games.dir", true, 2);
  ASSERT_TRUE(listing.Held());
  StartReader();
  KelvoRun r = run.Run();
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(StopReader(), 0) << "a reader saw entries and descriptions that do not belong together";
  EXPECT_EQ(SnapshotDiff(packed, Snapshot(tree.DataDir())), "") << run.KelvoLog();
}

TEST_F(BusyFilePackTest, AListingLockedPastTheRetriesIsLeftWhole) {
  const auto before = Snapshot(tree.DataDir());
  {
    LockHolder listing(tree.DataDir() + "games.dir", true, 5);
    ASSERT_TRUE(listing.Held());
    KelvoRun r = run.Run();
    EXPECT_EQ(r.status, 0) << r.out;
  }
  auto after = Snapshot(tree.DataDir());
  for (const char* ext : {".dir", ".des", ".dfx"}) {
    EXPECT_EQ(after[std::string("games") + ext], before.at(std::string("games") + ext)) << ext;
    EXPECT_EQ(after[std::string("utils") + ext], packed.at(std::string("utils") + ext)) << ext;
    EXPECT_EQ(after[std::string("docs") + ext], packed.at(std::string("docs") + ext)) << ext;
  }
  EXPECT_EQ(after.size(), before.size()) << "nothing left behind";
}

}  // namespace
}  // namespace kelvo::test
