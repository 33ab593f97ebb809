#include "common/file_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/env_wrapper.h"
#include "support/fault_env.h"
#include "support/lock_holder.h"
#include "support/test_env.h"

namespace kelvo {
namespace {

using test::LockHolder;
using test::ReadFileBytes;
using test::ScopedEnv;
using test::TempDir;
using test::WriteFileBytes;

// n records of size bytes, each filled with its own pattern.
std::string Records(int n, int size) {
  std::string s;
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < size; j++) s += static_cast<char>('A' + (i * 31 + j) % 53);
  }
  return s;
}

TEST(FileBufferTest, ReadsEveryRecordOnceAndNoPartialOne) {
  TempDir dir;
  const std::string records = Records(100, 495);
  for (const std::string& tail : {std::string(), std::string(17, 'z')}) {
    SCOPED_TRACE(tail.size());
    WriteFileBytes(dir / "fbases.dat", records + tail);
    TFileBuffer buf(16384);
    ASSERT_TRUE(buf.Open(dir / "fbases.dat", 495, bmOpen, kShareFull));
    EXPECT_EQ(buf.RecordCount(), 100);
    char rec[495];
    int n = 0;
    while (buf.ReadRecord(rec)) {
      ASSERT_LT(n, 100);
      EXPECT_EQ(std::memcmp(rec, records.data() + n * 495, 495), 0) << n;
      n++;
    }
    EXPECT_EQ(n, 100);
    EXPECT_FALSE(buf.ReadRecord(rec));
    EXPECT_TRUE(buf.Close());
  }
}

TEST(FileBufferTest, WritesCrossingTheBufferEndLandIntact) {
  TempDir dir;
  // Appending through a buffer that is no multiple of the record size.
  const std::string records = Records(10, 300);
  TFileBuffer buf(1024);
  ASSERT_TRUE(buf.Open(dir / "new.dat", 300, bmCreate, kShareFull));
  for (int i = 0; i < 10; i++) ASSERT_TRUE(buf.WriteRecord(records.data() + i * 300));
  EXPECT_EQ(buf.Size(), 3000);
  ASSERT_TRUE(buf.Close());
  EXPECT_EQ(ReadFileBytes(dir / "new.dat"), records);

  // Overwriting across a window boundary in the middle of a file keeps what
  // follows.
  std::string file = Records(20, 100);
  WriteFileBytes(dir / "old.dat", file);
  ASSERT_TRUE(buf.Open(dir / "old.dat", 1, bmOpen, kShareFull));
  ASSERT_TRUE(buf.Seek(900));
  const std::string block(300, '#');
  ASSERT_TRUE(buf.WriteBlock(block.data(), 300));
  char after[50];
  ASSERT_EQ(buf.ReadBlock(after, 50), 50);
  EXPECT_EQ(std::string(after, 50), file.substr(1200, 50));
  ASSERT_TRUE(buf.Close());
  file.replace(900, 300, block);
  EXPECT_EQ(ReadFileBytes(dir / "old.dat"), file);

  // A block larger than the buffer goes through whole.
  const std::string big = Records(1, 3000);
  ASSERT_TRUE(buf.Open(dir / "big.dat", 1, bmCreate, kShareFull));
  ASSERT_TRUE(buf.WriteBlock(big.data(), 3000));
  ASSERT_TRUE(buf.Close());
  EXPECT_EQ(ReadFileBytes(dir / "big.dat"), big);
}

TEST(FileBufferTest, SeeksInsideTheWindowStayOffTheDisk) {
  TempDir dir;
  WriteFileBytes(dir / "mbases.dat", Records(10, 100));
  FaultEnv counting;
  ScopedEnv use(&counting);
  TFileBuffer buf(4096);
  ASSERT_TRUE(buf.Open(dir / "mbases.dat", 100, bmOpen, kShareFull));
  char rec[100];
  for (int i = 0; i < 5; i++) ASSERT_TRUE(buf.ReadRecord(rec));
  counting.ResetCounters();

  const std::string changed(100, '!');
  ASSERT_TRUE(buf.SeekRecord(3));
  ASSERT_TRUE(buf.WriteRecord(changed.data()));
  ASSERT_TRUE(buf.SeekRecord(1));
  ASSERT_TRUE(buf.ReadRecord(rec));
  ASSERT_TRUE(buf.SeekRecord(3));
  ASSERT_TRUE(buf.ReadRecord(rec));
  EXPECT_EQ(std::string(rec, 100), changed);
  EXPECT_EQ(buf.RecordPos(), 4);
  EXPECT_EQ(counting.Counters().FileCalls(), 0);

  ASSERT_TRUE(buf.Close());
  EXPECT_EQ(counting.Counters().writes, 1);  // the whole window at once
  EXPECT_EQ(ReadFileBytes(dir / "mbases.dat").substr(300, 100), changed);
}

TEST(FileBufferTest, OpenModes) {
  TempDir dir;
  TFileBuffer buf(1024);
  EXPECT_FALSE(buf.Open(dir / "missing", 1, bmOpen, kShareFull));
  EXPECT_FALSE(buf.Opened());
  ASSERT_TRUE(buf.Open(dir / "created", 1, bmOpenCreate, kShareFull));
  EXPECT_EQ(buf.Size(), 0);
  EXPECT_TRUE(buf.Eof());
  (void)buf.Close();
  EXPECT_TRUE(buf.Eof());  // a closed buffer has nothing to read
  FileInfo info;
  EXPECT_EQ(CurrentEnv()->GetFileInfo(dir / "created", &info), kIoOk);

  // Appending: the size is the old one plus what was written.
  WriteFileBytes(dir / "log", std::string(1000, 'x'));
  ASSERT_TRUE(buf.Open(dir / "log", 100, bmAppend, kShareFull));
  EXPECT_EQ(buf.Position(), 1000);
  const std::string rec(100, 'y');
  for (int i = 0; i < 3; i++) ASSERT_TRUE(buf.WriteRecord(rec.data()));
  EXPECT_EQ(buf.Size(), 1300);
  EXPECT_EQ(buf.RecordCount(), 13);
  ASSERT_TRUE(buf.Close());
  EXPECT_EQ(ReadFileBytes(dir / "log"), std::string(1000, 'x') + std::string(300, 'y'));

  // A record rewritten near the start of a buffered file leaves its size.
  ASSERT_TRUE(buf.Open(dir / "log", 100, bmOpen, kShareFull));
  ASSERT_TRUE(buf.SeekRecord(12));
  char last[100];
  ASSERT_TRUE(buf.ReadRecord(last));
  ASSERT_TRUE(buf.SeekRecord(11));
  ASSERT_TRUE(buf.WriteRecord(rec.data()));
  EXPECT_EQ(buf.Size(), 1300);

  // bmCreate empties; reopening an open buffer closes (and writes) first.
  ASSERT_TRUE(buf.Open(dir / "log", 1, bmCreate, kShareFull));
  ASSERT_TRUE(buf.WriteBlock("abc", 3));
  ASSERT_TRUE(buf.Open(dir / "log", 1, bmOpen, kShareFull));
  EXPECT_EQ(buf.Size(), 3);
}

TEST(FileBufferTest, ALockedFileIsNeitherOpenedNorEmptied) {
  TempDir dir;
  const std::string name = dir / "files.dir";
  WriteFileBytes(name, "listing");
  FaultEnv faults;
  faults.InstantSleep(true);
  ScopedEnv use(&faults);
  LockHolder packer(name, /*exclusive=*/true);
  ASSERT_TRUE(packer.Held());
  for (TBufferMode mode : {bmOpen, bmOpenCreate, bmAppend, bmCreate}) {
    SCOPED_TRACE(mode);
    std::unique_ptr<TFileBuffer> buf;
    EXPECT_FALSE(OpenBuffered(buf, name, 1024, 121, mode, kShareFull));
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(LastFileError, kIoAccessDenied);
  }
  EXPECT_EQ(ReadFileBytes(name), "listing");
}

// Another program (the BBS) makes the file and writes to it in the moment
// between our open that found no file and our create: its bytes stay.
class MakesTheFileWhenLookedFor : public EnvWrapper {
 public:
  MakesTheFileWhenLookedFor(Env* target, std::string name)
      : EnvWrapper(target), name_(std::move(name)) {}
  int GetFileInfo(const std::string& name, FileInfo* info, bool follow) override {
    int rc = target()->GetFileInfo(name, info, follow);
    if (name == name_ && rc != kIoOk && !made_) {
      made_ = true;
      WriteFileBytes(name_, "the BBS's entry");
    }
    return rc;
  }

 private:
  std::string name_;
  bool made_ = false;
};

TEST(FileBufferTest, AFileAnotherProgramMakesMeanwhileIsNotEmptied) {
  for (TBufferMode mode : {bmOpenCreate, bmAppend}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const std::string name = dir / "files.dir";
    MakesTheFileWhenLookedFor env(Env::Default(), name);
    ScopedEnv use(&env);
    TFileBuffer buf(1024);
    ASSERT_TRUE(buf.Open(name, 1, mode, kShareFull));
    ASSERT_TRUE(buf.Close());
    EXPECT_EQ(ReadFileBytes(name), "the BBS's entry");
  }
}

TEST(FileBufferTest, WriteErrorsAreReported) {
  TempDir dir;
  FaultEnv faults;
  ScopedEnv use(&faults);
  faults.FailWritesAfterBytes(0);
  TFileBuffer buf(256);
  ASSERT_TRUE(buf.Open(dir / "out.pkt", 100, bmCreate, kShareFull));
  const std::string rec(100, 'r');
  EXPECT_TRUE(buf.WriteRecord(rec.data()));
  EXPECT_TRUE(buf.WriteRecord(rec.data()));
  EXPECT_FALSE(buf.WriteRecord(rec.data()));  // the buffer is written out here
  EXPECT_TRUE(buf.WriteError());
  EXPECT_FALSE(buf.Flush());
  EXPECT_FALSE(buf.Close());

  faults.ClearFaults();
  faults.FailCloses(kIoDiskWrite);
  ASSERT_TRUE(buf.Open(dir / "out.pkt", 100, bmCreate, kShareFull));
  ASSERT_TRUE(buf.WriteRecord(rec.data()));
  EXPECT_TRUE(buf.Flush());
  EXPECT_FALSE(buf.Close());  // the kernel's late write error
}

TEST(FileBufferTest, AReadErrorEndsTheRun) {
  TempDir dir;
  WriteFileBytes(dir / "users.dat", Records(4, 100));
  EXPECT_EXIT(
      {
        FaultEnv faults;
        ScopedEnv use(&faults);
        faults.FailReads("users");
        TFileBuffer buf(1024);
        buf.Open(dir / "users.dat", 100, bmOpen, kShareFull);
      },
      testing::ExitedWithCode(kIoDiskRead), "");
}

TEST(FileBufferTest, TruncateAtThePosition) {
  TempDir dir;
  WriteFileBytes(dir / "f", Records(10, 10));
  TFileBuffer buf(64);
  ASSERT_TRUE(buf.Open(dir / "f", 10, bmOpen, kShareFull));
  ASSERT_TRUE(buf.SeekRecord(8));
  ASSERT_TRUE(buf.WriteRecord("0123456789"));
  ASSERT_TRUE(buf.SeekRecord(4));
  ASSERT_TRUE(buf.Truncate());
  EXPECT_EQ(buf.Size(), 40);
  char rec[10];
  EXPECT_FALSE(buf.ReadRecord(rec));
  EXPECT_TRUE(buf.Eof());
  ASSERT_TRUE(buf.Close());
  EXPECT_EQ(ReadFileBytes(dir / "f"), Records(4, 10));
}

// Writes that carry the window to the end of the file (over the window's
// end, or inside a window begun by such a write) leave the buffer at the
// end: Eof says so before any further read.
TEST(FileBufferTest, AWriteReachingTheFileEndIsAtTheEnd) {
  struct Case {
    int buf_size;
    std::string file;
    std::vector<std::string> writes;  // from offset 1 on
    std::string after;
  };
  const Case cases[] = {
      {1, "ABCDEF", {"vwxyz"}, "Avwxyz"},
      {4, "ABCDEF", {"vwxyz"}, "Avwxyz"},
      {8, "ABCDEFGHIJKL", {"abcdefghi", "jk"}, "Aabcdefghijk"},
      {8, "ABCDEFGHIJKL", {"abcdefghi", "jklm"}, "Aabcdefghijklm"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    SCOPED_TRACE(c.buf_size);
    WriteFileBytes(dir / "f", c.file);
    TFileBuffer buf(c.buf_size);
    ASSERT_TRUE(buf.Open(dir / "f", 1, bmOpen, kShareFull));
    ASSERT_TRUE(buf.Seek(1));
    for (const std::string& w : c.writes) {
      EXPECT_FALSE(buf.Eof());
      ASSERT_TRUE(buf.WriteBlock(w.data(), static_cast<int32_t>(w.size())));
    }
    EXPECT_TRUE(buf.Eof());
    EXPECT_EQ(buf.Size(), static_cast<int64_t>(c.after.size()));
    EXPECT_EQ(buf.ReadChar(), 0);
    ASSERT_TRUE(buf.Close());
    EXPECT_EQ(ReadFileBytes(dir / "f"), c.after);
  }
}

// One buffer object reopened on a file that is now shorter (created anew)
// knows nothing of the old file's size: a write past its window is at the
// end.
TEST(FileBufferTest, AReopenedBufferForgetsTheOldFileSize) {
  TempDir dir;
  WriteFileBytes(dir / "f", Records(10, 10));
  TFileBuffer buf(8);
  ASSERT_TRUE(buf.Open(dir / "f", 1, bmOpen, kShareFull));
  char c[20];
  ASSERT_EQ(buf.ReadBlock(c, 8), 8);
  ASSERT_TRUE(buf.Close());
  ASSERT_TRUE(buf.Open(dir / "f", 1, bmCreate, kShareFull));
  const std::string w = "0123456789abc";
  ASSERT_TRUE(buf.WriteBlock(w.data(), static_cast<int32_t>(w.size())));
  EXPECT_TRUE(buf.Eof());
  EXPECT_EQ(buf.Size(), 13);
  ASSERT_TRUE(buf.Close());
  EXPECT_EQ(ReadFileBytes(dir / "f"), w);
}

// Random seeks, reads and writes of every size against a plain string model
// of the file, through small buffers so that every path of the window is
// taken many times.
TEST(FileBufferTest, AgreesWithAModelOfTheFile) {
  TempDir dir;
  for (int buf_size : {1, 7, 64}) {
    SCOPED_TRACE(buf_size);
    std::mt19937 rng(buf_size);
    std::string model = Records(3, 37);
    WriteFileBytes(dir / "f", model);
    TFileBuffer buf(buf_size);
    ASSERT_TRUE(buf.Open(dir / "f", 1, bmOpen, kShareFull));
    int64_t pos = 0;
    std::string data(200, '\0');
    for (int step = 0; step < 3000; step++) {
      const int kind = static_cast<int>(rng() % 3);
      const int n = 1 + static_cast<int>(rng() % buf_size);
      if (kind == 0) {
        pos = static_cast<int64_t>(rng() % (model.size() + 5));
        ASSERT_TRUE(buf.Seek(pos));
      } else if (kind == 1) {
        int got = buf.ReadBlock(data.data(), n);
        int64_t left = std::max<int64_t>(0, static_cast<int64_t>(model.size()) - pos);
        ASSERT_EQ(got, std::min<int64_t>(n, left)) << step;
        if (got > 0) {
          ASSERT_EQ(data.substr(0, got), model.substr(pos, got)) << step;
        }
        pos += got;
      } else {
        for (int i = 0; i < n; i++) data[i] = static_cast<char>('a' + rng() % 26);
        ASSERT_TRUE(buf.WriteBlock(data.data(), n));
        if (static_cast<int64_t>(model.size()) < pos) model.resize(pos, '\0');
        model.replace(pos, std::min<size_t>(n, model.size() - pos), data.substr(0, n));
        pos += n;
      }
      ASSERT_EQ(buf.Position(), pos) << step;
      if (step % 5 == 0) {
        ASSERT_EQ(buf.Size(), static_cast<int64_t>(model.size())) << step;
      }
    }
    ASSERT_TRUE(buf.Close());
    EXPECT_EQ(ReadFileBytes(dir / "f"), model);
  }
}

}  // namespace
}  // namespace kelvo
