// The data layer's tests: a BbsTree whose data files lie at its root
// (Config's data path points there), and records written there and read
// back as raw bytes.
#ifndef KELVO_TESTS_DATA_DATA_FIXTURE_H_
#define KELVO_TESTS_DATA_DATA_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/system_config.h"
#include "support/bbs_tree.h"
#include "support/test_env.h"

namespace kelvo::test {

class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override { Config.DataPath = dir_.Path(); }

  template <typename Rec>
  void WriteRecords(const std::string& name, const std::vector<Rec>& recs) {
    std::string bytes;
    for (const Rec& r : recs) bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    WriteFileBytes(dir_ / name, bytes);
  }
  template <typename Rec>
  std::vector<Rec> ReadRecords(const std::string& name) {
    std::string bytes = ReadFileBytes(dir_ / name);
    std::vector<Rec> recs(bytes.size() / sizeof(Rec));
    if (!recs.empty()) std::memcpy(recs.data(), bytes.data(), recs.size() * sizeof(Rec));
    return recs;
  }

  BbsTree tree_;
  const TempDir& dir_ = tree_.RootDir();
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_DATA_DATA_FIXTURE_H_
