// Helpers of the message base tests: a fresh base, reading every message
// back as lines, and the raw records of the JAM files.
#ifndef KELVO_TESTS_MSGBASE_JAM_TEST_UTIL_H_
#define KELVO_TESTS_MSGBASE_JAM_TEST_UTIL_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "msgbase/jam_base.h"
#include "msgbase/jam_records.h"
#include "support/jam_read.h"
#include "support/test_env.h"

namespace kelvo::test {

// A new, open base at dir + name, its spill file beside it.
inline std::unique_ptr<TJamBase> NewJamBase(const std::string& dir, const std::string& name) {
  auto jam = std::make_unique<TJamBase>();
  jam->SetBasePath(dir + name);
  jam->SetSpillFile(dir + "msgbuf.tmp");
  if (!jam->CreateBase() || !jam->OpenBase()) return nullptr;
  return jam;
}

inline std::unique_ptr<TJamBase> OpenJamBase(const std::string& path) {
  auto jam = std::make_unique<TJamBase>();
  jam->SetBasePath(path);
  if (!jam->OpenBase()) return nullptr;
  return jam;
}

template <typename Rec>
Rec RecordAt(const std::string& bytes, size_t offset) {
  Rec rec;
  std::memset(&rec, 0, sizeof rec);
  if (offset + sizeof rec <= bytes.size()) std::memcpy(&rec, bytes.data() + offset, sizeof rec);
  return rec;
}

struct RawSubfield {
  uint16_t kind;
  std::string text;
};

// The subfields of the header at offset of a ".jhr" image.
inline std::vector<RawSubfield> RawSubfields(const std::string& jhr, size_t offset) {
  auto h = RecordAt<TJamMsgHeader>(jhr, offset);
  std::vector<RawSubfield> out;
  size_t pos = offset + sizeof h, end = pos + h.SubfieldLen;
  while (pos + 8 <= end && end <= jhr.size()) {
    auto sf = RecordAt<TJamSubfieldHead>(jhr, pos);
    out.push_back({sf.LoId, jhr.substr(pos + 8, sf.DatLen)});
    pos += 8 + sf.DatLen;
  }
  return out;
}

// Another process that takes the record write lock on the first byte of a
// file, as other JAM software does, and holds it until it is stopped.
class OtherProcessLock {
 public:
  explicit OtherProcessLock(const std::string& name) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      int fd = open(name.c_str(), O_RDWR);
      struct flock fl {};
      fl.l_type = F_WRLCK;
      fl.l_whence = SEEK_SET;
      fl.l_start = 0;
      fl.l_len = 1;
      char ok = (fd >= 0 && fcntl(fd, F_SETLK, &fl) == 0) ? 'y' : 'n';
      (void)!write(ready[1], &ok, 1);
      for (;;) pause();
    }
    close(ready[1]);
    char c = 'n';
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
    locked_ = c == 'y';
  }
  ~OtherProcessLock() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  bool locked_ = false;
};

}  // namespace kelvo::test

#endif  // KELVO_TESTS_MSGBASE_JAM_TEST_UTIL_H_
