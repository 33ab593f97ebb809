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
#include <utility>
#include <vector>

#include "msgbase/jam_base.h"
#include "msgbase/jam_records.h"
#include "support/jam_check.h"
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
  bool operator==(const RawSubfield&) const = default;
};

// The subfields of the header at offset of a ".jhr" image, as the raw JAM
// check walks them.
inline std::vector<RawSubfield> RawSubfields(const std::string& jhr, size_t offset) {
  std::vector<std::pair<uint16_t, std::string>> fields;
  jam_check::Subfields(jhr, offset, &fields);
  std::vector<RawSubfield> out;
  for (auto& [kind, text] : fields) out.push_back({kind, std::move(text)});
  return out;
}

// A JAM base put together byte by byte, as other software may write it:
// each message's header as given (its subfield length, text offset and
// length filled in), its subfields in the order given, its text as it is.
struct RawJamBase {
  std::string jhr, jdt, jdx;
  RawJamBase() {
    TJamHeaderInfo info;
    std::memset(&info, 0, sizeof info);
    std::memcpy(info.Signature, "JAM", 4);
    info.PasswordCrc = kJamNoCrc;
    info.BaseMsgNum = 1;
    jhr.assign(reinterpret_cast<const char*>(&info), sizeof info);
  }
  void Add(TJamMsgHeader h, const std::vector<RawSubfield>& subfields, const std::string& text,
           uint32_t to_crc) {
    std::string sf;
    for (const RawSubfield& f : subfields) {
      TJamSubfieldHead head{f.kind, 0, static_cast<uint32_t>(f.text.size())};
      sf.append(reinterpret_cast<const char*>(&head), sizeof head).append(f.text);
    }
    std::memcpy(h.Signature, "JAM", 4);
    h.SubfieldLen = static_cast<uint32_t>(sf.size());
    h.TxtOffset = static_cast<uint32_t>(jdt.size());
    h.TxtLen = static_cast<uint32_t>(text.size());
    TJamIndexRec e{to_crc, static_cast<uint32_t>(jhr.size())};
    jhr.append(reinterpret_cast<const char*>(&h), sizeof h).append(sf);
    jdt += text;
    jdx.append(reinterpret_cast<const char*>(&e), sizeof e);
    TJamHeaderInfo* info = reinterpret_cast<TJamHeaderInfo*>(jhr.data());
    ++info->ActiveMsgs;
    ++info->ModCounter;
  }
  void Write(const std::string& path) const {
    WriteFileBytes(path + ".jhr", jhr);
    WriteFileBytes(path + ".jdt", jdt);
    WriteFileBytes(path + ".jdx", jdx);
    WriteFileBytes(path + ".jlr", "");
  }
};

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
