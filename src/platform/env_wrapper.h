// EnvWrapper forwards every call to another Env. Tests derive from it and
// override the calls they want to fail, count or fake.
#ifndef KELVO_PLATFORM_ENV_WRAPPER_H_
#define KELVO_PLATFORM_ENV_WRAPPER_H_

#include "platform/env.h"

namespace kelvo {

// Two pass-through layers that a subclass can cut into at one method at a time. An override does
// its own work, then calls the base version to reach the wrapped object, or skips that call to
// keep the operation from happening. EnvWrapper borrows its target, while FileWrapper owns the
// file it wraps. Opening a file through EnvWrapper returns the target's own File, so a subclass
// that wants to see reads and writes must also override OpenFile and put a FileWrapper around the
// result.
class EnvWrapper : public Env {
 public:
  // The target is borrowed: nothing here deletes it, so it must outlive the wrapper. It must not
  // be null, since each forward dereferences it unchecked.
  explicit EnvWrapper(Env* target) : target_(target) {}
  // Gives access to the wrapped Env past a subclass's overrides, for work that must not be counted
  // or failed.
  Env* target() const { return target_; }

  int OpenFile(const std::string& name, const OpenOptions& options,
               std::unique_ptr<File>* file) override {
    return target_->OpenFile(name, options, file);
  }
  int DeleteFile(const std::string& name) override { return target_->DeleteFile(name); }
  int RenameFile(const std::string& from, const std::string& to) override {
    return target_->RenameFile(from, to);
  }
  int LinkFile(const std::string& from, const std::string& to) override {
    return target_->LinkFile(from, to);
  }
  int CreateDir(const std::string& name) override { return target_->CreateDir(name); }
  int RemoveDir(const std::string& name) override { return target_->RemoveDir(name); }
  int GetFileInfo(const std::string& name, FileInfo* info, bool follow) override {
    return target_->GetFileInfo(name, info, follow);
  }
  int ListDir(const std::string& dir, std::vector<DirEntry>* entries) override {
    return target_->ListDir(dir, entries);
  }
  int ListNames(const std::string& dir, std::vector<std::string>* names) override {
    return target_->ListNames(dir, names);
  }
  FoundName FindName(const std::string& path) override { return target_->FindName(path); }
  int SetFileTime(const std::string& name, int64_t mtime) override {
    return target_->SetFileTime(name, mtime);
  }
  std::string GetCurrentDir() override { return target_->GetCurrentDir(); }
  int SetCurrentDir(const std::string& dir) override { return target_->SetCurrentDir(dir); }
  std::string GetEnvVar(const std::string& name) override { return target_->GetEnvVar(name); }
  uint64_t TickMillis() override { return target_->TickMillis(); }
  void SleepMillis(int ms) override { target_->SleepMillis(ms); }
  int64_t UnixNow() override { return target_->UnixNow(); }
  CivilTime LocalTime(int64_t t) override { return target_->LocalTime(t); }
  CivilTime UtcTime(int64_t t) override { return target_->UtcTime(t); }
  // LocalTime and FromLocalTime are forwarded separately, so a subclass that fakes the time zone
  // has to override both to keep them inverse to each other.
  int64_t FromLocalTime(const CivilTime& local) override {
    return target_->FromLocalTime(local);
  }
  CommandResult RunCommand(const std::string& command,
                           const std::string& work_dir) override {
    return target_->RunCommand(command, work_dir);
  }
  int ProcessId() override { return target_->ProcessId(); }
  bool ProcessExists(int pid) override { return target_->ProcessExists(pid); }
  bool StdoutIsTerminal() override { return target_->StdoutIsTerminal(); }
  void WriteStdout(const std::string& bytes) override { target_->WriteStdout(bytes); }
  bool TerminalSize(int* columns, int* rows) override {
    return target_->TerminalSize(columns, rows);
  }

 private:
  Env* target_;
};

// FileWrapper forwards every call to another File; a fault-injecting Env
// wraps the files it opens in a subclass.
class FileWrapper : public File {
 public:
  // Takes ownership, so the wrapped file is destroyed together with the wrapper. A null target
  // would break the first forwarded call.
  explicit FileWrapper(std::unique_ptr<File> target) : target_(std::move(target)) {}
  // The pointer stays owned by the wrapper and is valid only as long as the wrapper lives.
  File* target() const { return target_.get(); }

  int Read(void* buf, size_t n, size_t* got) override { return target_->Read(buf, n, got); }
  int Write(const void* buf, size_t n, size_t* wrote) override {
    return target_->Write(buf, n, wrote);
  }
  int Seek(int64_t offset) override { return target_->Seek(offset); }
  int64_t Tell() const override { return target_->Tell(); }
  int Size(int64_t* size) override { return target_->Size(size); }
  int Truncate(int64_t size) override { return target_->Truncate(size); }
  int Sync() override { return target_->Sync(); }
  int LockRange(int64_t offset, int64_t length) override {
    return target_->LockRange(offset, length);
  }
  int UnlockRange(int64_t offset, int64_t length) override {
    return target_->UnlockRange(offset, length);
  }
  // Closing does not release target_, so the wrapped object still exists afterwards and a subclass
  // can go on to call Name() on it.
  int Close() override { return target_->Close(); }
  const std::string& Name() const override { return target_->Name(); }

 private:
  std::unique_ptr<File> target_;
};

}  // namespace kelvo

#endif  // KELVO_PLATFORM_ENV_WRAPPER_H_
