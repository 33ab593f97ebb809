/*
 * Builds configuration records byte by byte, writes them to temporary directories and checks both
 * the return code and the fields that the two readers fill in. LoadSystemConfig searches the
 * current directory and, if asked, the one named by an environment variable; ReadSystemConfigFile
 * takes a file name. In these tests 0 means read, 1 not found or not opened, 2 a wrong version
 * with the record filled all the same, and 3 a short record, which the named read alone reports.
 */
#include "data/system_config.h"

#include <gtest/gtest.h>

#include <string>

#include "common/file_access.h"
#include "support/fault_env.h"
#include "support/lock_holder.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::WriteFileBytes;

// Stores a length byte and then the characters: "/d/" at 98 puts 3 in byte 98 and the text in 99
// to 101. The text must fit inside the record and be at most 255 bytes long, or the record grows
// or the length wraps.
void PutString(std::string& rec, size_t offset, const std::string& s) {
  rec[offset] = static_cast<char>(s.size());
  rec.replace(offset + 1, s.size(), s);
}

// Low byte first: 5020 is 0x139C, stored as 9C 13.
void PutWord(std::string& rec, size_t offset, uint16_t w) {
  rec[offset] = static_cast<char>(w & 0xff);
  rec[offset + 1] = static_cast<char>(w >> 8);
}

// A configuration record as the BBS writes it, with the data directory
// telling one copy from another.
std::string ConfigBytes(const std::string& data_path, const std::string& version = "1.12 A3") {
  std::string rec(sizeof(TSystemConfigRec), '\0');
  PutString(rec, 0, version);
  PutString(rec, 98, data_path);
  return rec;
}

// Each test runs in a fresh current directory and a FaultEnv whose
// environment variables it sets.
class SystemConfigTest : public testing::Test {
 protected:
  void SetUp() override {
    cwd_ = CurrentEnv()->GetCurrentDir();
    ASSERT_EQ(CurrentEnv()->SetCurrentDir(here_.Path()), kIoOk);
    faults_.SetEnvVar(kConfigEnvVar, "");
    faults_.InstantSleep(true);
  }
  void TearDown() override { CurrentEnv()->SetCurrentDir(cwd_); }

  TempDir here_, bbs_;
  std::string cwd_;
  FaultEnv faults_;
  // Declared after faults_, so it is destroyed first and never refers to a dead environment.
  ScopedEnv use_{&faults_};
  TSystemConfigRec config_{};
};

TEST_F(SystemConfigTest, FoundHereBeforeTheEnvironment) {
  WriteFileBytes(here_ / kConfigFileName, ConfigBytes("/here/"));
  WriteFileBytes(bbs_ / kConfigFileName, ConfigBytes("/bbs/"));
  faults_.SetEnvVar(kConfigEnvVar, bbs_.Path());
  EXPECT_EQ(LoadSystemConfig(true, config_), 0);
  EXPECT_EQ(config_.DataPath.Str(), "/here/");
}

TEST_F(SystemConfigTest, FoundThroughTheEnvironment) {
  WriteFileBytes(bbs_ / kConfigFileName, ConfigBytes("/bbs/"));
  // The variable may name the directory with or without its final slash; both must find the file.
  std::string no_slash = bbs_.Path().substr(0, bbs_.Path().size() - 1);
  for (const std::string& value : {bbs_.Path(), no_slash}) {
    SCOPED_TRACE(value);
    faults_.SetEnvVar(kConfigEnvVar, value);
    // Cleared so that the second value cannot pass on what the first one loaded.
    config_ = TSystemConfigRec{};
    EXPECT_EQ(LoadSystemConfig(true, config_), 0);
    EXPECT_EQ(config_.DataPath.Str(), "/bbs/");
    EXPECT_EQ(LoadSystemConfig(false, config_), 1);  // not asked to look there
  }
  faults_.SetEnvVar(kConfigEnvVar, "");
  EXPECT_EQ(LoadSystemConfig(true, config_), 1);
}

TEST_F(SystemConfigTest, VersionMustMatchExactly) {
  // In turn: other letter case, another revision, a trailing space, a mere prefix, and nothing.
  for (const std::string version : {"1.12 a3", "1.12 A4", "1.12 A3 ", "1.12", ""}) {
    SCOPED_TRACE(version);
    WriteFileBytes(here_ / kConfigFileName, ConfigBytes("/v/", version));
    config_ = TSystemConfigRec{};
    EXPECT_EQ(LoadSystemConfig(true, config_), 2);
    EXPECT_EQ(config_.DataPath.Str(), "/v/");  // filled all the same
    EXPECT_EQ(ReadSystemConfigFile(kConfigFileName, config_), 2);
  }
}

TEST_F(SystemConfigTest, ReadsTheFieldsAtTheirOffsets) {
  std::string rec = ConfigBytes("/d/");
  // Slots count from 1 and the array from 0, so slot 30 is NetAddress[29]. Its four words take
  // eight bytes, 2548 to 2555.
  PutWord(rec, 2308 + 8 * 30, 2);  // slot 30, the last one
  PutWord(rec, 2308 + 8 * 30 + 2, 5020);
  PutWord(rec, 2308 + 8 * 30 + 4, 1042);
  PutWord(rec, 2308 + 8 * 30 + 6, 7);
  rec[2555 + 30] = 1;
  // Nine bytes a slot: the length byte and room for eight characters.
  PutString(rec, 2787 + 9 * 30, "fidonet");
  PutString(rec, 4646, "/in/unsecure/");
  rec[4111] = 2;
  rec[4123] = 20;
  PutString(rec, 2102, "Somewhere BBS");
  WriteFileBytes(here_ / "other.dat", rec);
  ASSERT_EQ(ReadSystemConfigFile("other.dat", config_), 0);
  EXPECT_EQ(config_.NetAddress[29], (TNetAddress{2, 5020, 1042, 7}));
  EXPECT_EQ(config_.NetPrimary[29], 1);
  EXPECT_EQ(config_.NetDomain[29].Str(), "fidonet");
  EXPECT_EQ(config_.InboundUnsecure.Str(), "/in/unsecure/");
  EXPECT_EQ(config_.FDupeScan, 2);
  EXPECT_EQ(config_.MaxDescLines, 20);
  EXPECT_EQ(config_.Origin.Str(), "Somewhere BBS");
}

TEST_F(SystemConfigTest, ShortMissingAndLockedFiles) {
  // A marker value: it must survive the failed read below.
  config_.DataPath = "/before/";
  std::string rec = ConfigBytes("/short/");
  WriteFileBytes(here_ / "short.dat", rec.substr(0, 5281));
  EXPECT_EQ(ReadSystemConfigFile("short.dat", config_), 3);
  EXPECT_EQ(config_.DataPath.Str(), "/before/");  // a broken record is not taken
  EXPECT_EQ(ReadSystemConfigFile("missing.dat", config_), 1);

  // A short file found at start-up: the version still decides, and what is
  // missing reads as zeros.
  WriteFileBytes(here_ / kConfigFileName, rec.substr(0, 200));
  // The 200 bytes hold the version at 0 and the data path at 98, enough to accept the file here
  // although the named read refuses a short one.
  EXPECT_EQ(LoadSystemConfig(true, config_), 0);
  EXPECT_EQ(config_.DataPath.Str(), "/short/");
  EXPECT_TRUE(config_.OutboundPath.Empty());

  // Held by the BBS: the start-up load retries, the named read does not.
  test::LockHolder bbs(here_ / kConfigFileName, /*exclusive=*/true);
  // Without the lock the opens would succeed and the counts below would mean nothing.
  ASSERT_TRUE(bbs.Held());
  faults_.ResetCounters();
  EXPECT_EQ(LoadSystemConfig(true, config_), 1);
  EXPECT_EQ(faults_.Counters().opens, FileRetries);
  faults_.ResetCounters();
  EXPECT_EQ(ReadSystemConfigFile(kConfigFileName, config_), 1);
  EXPECT_EQ(faults_.Counters().opens, 1);
}

}  // namespace
}  // namespace kelvo
