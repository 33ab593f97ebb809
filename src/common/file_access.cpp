#include "common/file_access.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "common/paths.h"

namespace kelvo {

int LastFileError = 0;

int ReportedCode(int code) { return code == kIoLocked ? kIoAccessDenied : code; }

namespace {

// The retry rule: attempt() is made while another program's lock refuses
// it, at most FileRetries times, with a pause after every refused attempt.
// Any other refusal (a file the user may not read or write) ends it at
// once: waiting would not change it.
template <typename Attempt>
bool WithRetries(Attempt attempt) {
  LastFileError = kIoLocked;
  for (int i = 0; i < FileRetries && LastFileError == kIoLocked; i++) {
    LastFileError = attempt();
    if (LastFileError == kIoLocked) CurrentEnv()->SleepMillis(FileRetryDelay);
  }
  LastFileError = ReportedCode(LastFileError);
  return LastFileError == kIoOk;
}

int32_t SaneRecSize(int32_t rec_size) { return rec_size < 1 ? 1 : rec_size; }

OpenOptions RewriteOptions(uint8_t share) {
  OpenOptions o = ShareOptions(share);
  o.access = Access::kReadWrite;
  o.create = true;
  o.truncate = true;
  return o;
}

// One open of f (closing it first when it is open).
int OpenAttempt(TSharedFile& f, int32_t rec_size, const OpenOptions& options) {
  if (f.IsOpen()) f.Close();
  f.RecSize = SaneRecSize(rec_size);
  return CurrentEnv()->OpenFile(f.Name, options, &f.Handle);
}

// Bytes in count records of an open f; false (with the code in
// LastFileError) when f is not open or the count does not fit a size_t.
bool BlockBytes(const TSharedFile& f, size_t count, int overflow_code, size_t* bytes) {
  if (!f.IsOpen()) {
    LastFileError = kIoNotOpen;
    return false;
  }
  size_t rec = static_cast<size_t>(SaneRecSize(f.RecSize));
  if (count > std::numeric_limits<size_t>::max() / rec) {
    LastFileError = overflow_code;
    return false;
  }
  *bytes = count * rec;
  return true;
}

}  // namespace

TSharedFile::~TSharedFile() {
  if (Handle) Close();
}

int TSharedFile::Close() {
  if (!Handle) return kIoNotOpen;
  int rc = Handle->Close();
  Handle.reset();
  return rc;
}

OpenOptions ShareOptions(uint8_t share) {
  OpenOptions o;
  switch (share & 0x03) {
    case 0: o.access = Access::kRead; break;
    case 1: o.access = Access::kWrite; break;
    default: o.access = Access::kReadWrite; break;
  }
  o.lock = (share & 0x70) == 0x10 ? Lock::kExclusive : Lock::kShared;
  return o;
}

bool ResetShared(TSharedFile& f, int32_t rec_size, uint8_t share) {
  const OpenOptions options = ShareOptions(share);
  return WithRetries([&] { return OpenAttempt(f, rec_size, options); });
}

int ResetSharedOnce(TSharedFile& f, int32_t rec_size, uint8_t share) {
  LastFileError = ReportedCode(OpenAttempt(f, rec_size, ShareOptions(share)));
  return LastFileError;
}

bool RewriteShared(TSharedFile& f, int32_t rec_size, uint8_t share) {
  const OpenOptions options = RewriteOptions(share);
  return WithRetries([&] { return OpenAttempt(f, rec_size, options); });
}

bool OpenCreateShared(TSharedFile& f, int32_t rec_size, uint8_t share) {
  OpenOptions options = RewriteOptions(share);
  options.truncate = false;
  return WithRetries([&] { return OpenAttempt(f, rec_size, options); });
}

bool AppendShared(TSharedFile& f, uint8_t share) {
  OpenOptions options = ShareOptions(share);
  options.access = Access::kReadWrite;
  options.create = true;
  options.append = true;
  return WithRetries([&] { return OpenAttempt(f, 1, options); });
}

bool SeekShared(TSharedFile& f, int64_t record) {
  if (!f.IsOpen()) {
    LastFileError = kIoNotOpen;
    return false;
  }
  const int64_t rec = SaneRecSize(f.RecSize);
  const int64_t offset =
      record < 0 || record > std::numeric_limits<int64_t>::max() / rec ? -1 : record * rec;
  return WithRetries([&] { return f.Handle->Seek(offset); });
}

bool BlockReadShared(TSharedFile& f, void* buf, size_t count, size_t* read) {
  *read = 0;
  size_t bytes = 0;
  if (!BlockBytes(f, count, kIoDiskRead, &bytes)) return false;
  uint8_t* p = static_cast<uint8_t*>(buf);
  size_t done = 0;
  // A read that stops short without an error is the end of the file.
  bool ok = WithRetries([&] {
    size_t got = 0;
    int rc = f.Handle->Read(p + done, bytes - done, &got);
    done += got;
    return rc;
  });
  *read = done / static_cast<size_t>(SaneRecSize(f.RecSize));
  return ok;
}

bool BlockWriteShared(TSharedFile& f, const void* buf, size_t count, size_t* written) {
  *written = 0;
  size_t bytes = 0;
  if (!BlockBytes(f, count, kIoDiskWrite, &bytes)) return false;
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  size_t done = 0;
  bool ok = WithRetries([&] {
    if (done == bytes) return static_cast<int>(kIoOk);
    size_t wrote = 0;
    int rc = f.Handle->Write(p + done, bytes - done, &wrote);
    done += wrote;
    if (rc == kIoOk && done < bytes) rc = kIoDiskWrite;
    return rc;
  });
  *written = done / static_cast<size_t>(SaneRecSize(f.RecSize));
  return ok;
}

bool ReadRecordShared(TSharedFile& f, void* buf) {
  size_t read = 0;
  if (!BlockReadShared(f, buf, 1, &read)) return false;
  if (read == 1) return true;
  LastFileError = kIoDiskRead;
  return false;
}

bool DeleteRecordAt(TSharedFile& f, int64_t n, int32_t rec_size) {
  if (!f.IsOpen()) {
    LastFileError = kIoNotOpen;
    return false;
  }
  if (rec_size < 1) return true;
  File* file = f.Handle.get();
  int64_t size = 0;
  int rc = file->Size(&size);
  if (rc != kIoOk) {
    LastFileError = rc;
    return false;
  }
  const int64_t count = size / rec_size;
  if (n < 1 || n > count) return true;

  // The later records move up in chunks of whole records; the result is
  // that of moving them one by one.
  const int64_t per_chunk = rec_size >= 65536 ? 1 : 65536 / rec_size;
  std::vector<uint8_t> chunk(static_cast<size_t>(per_chunk * rec_size));
  for (int64_t from = n; from < count && rc == kIoOk;) {
    const int64_t records = std::min(per_chunk, count - from);
    const size_t bytes = static_cast<size_t>(records * rec_size);
    size_t got = 0, wrote = 0;
    rc = file->Seek(from * rec_size);
    if (rc == kIoOk) rc = file->Read(chunk.data(), bytes, &got);
    if (rc == kIoOk && got != bytes) rc = kIoDiskRead;
    if (rc == kIoOk) rc = file->Seek((from - 1) * rec_size);
    if (rc == kIoOk) rc = file->Write(chunk.data(), bytes, &wrote);
    from += records;
  }
  if (rc == kIoOk) rc = file->Truncate((count - 1) * rec_size);
  if (rc == kIoOk) rc = file->Seek((count - 1) * rec_size);
  LastFileError = rc;
  return rc == kIoOk;
}

int WriteBlockAt(const std::string& name, const void* buf, uint16_t count, int64_t offset) {
  TSharedFile f(name);
  FileInfo info;
  bool exists = CurrentEnv()->GetFileInfo(name, &info) == kIoOk && !info.is_dir;
  int rc = exists ? ResetSharedOnce(f, 1, kShareFull)
                  : ReportedCode(OpenAttempt(f, 1, RewriteOptions(kShareFull)));
  if (rc == kIoOk) rc = f.Handle->Seek(offset);
  if (rc == kIoOk && count > 0) {
    size_t written = 0;
    if (!BlockWriteShared(f, buf, count, &written)) rc = LastFileError;
  }
  if (f.IsOpen()) {
    int close_rc = f.Close();
    if (rc == kIoOk) rc = close_rc;
  }
  LastFileError = rc;
  return rc;
}

bool CopyFile(const std::string& source, const std::string& target, bool keep_time) {
  Env* env = CurrentEnv();
  TSharedFile in(source);
  if (!ResetShared(in, 1, kShareReadOnly)) return false;
  FileInfo from;
  int rc = env->GetFileInfo(source, &from);
  if (rc == kIoOk && SameFile(source, target)) {
    rc = kIoAccessDenied;  // emptying the target would destroy the source
  }
  if (rc != kIoOk) {
    LastFileError = rc;
    return false;
  }
  TSharedFile out(target);
  if (!RewriteShared(out, 1, kShareFull)) return false;

  std::vector<uint8_t> chunk(32768);
  for (;;) {
    size_t got = 0, wrote = 0;
    rc = in.Handle->Read(chunk.data(), chunk.size(), &got);
    if (rc != kIoOk || got == 0) break;
    rc = out.Handle->Write(chunk.data(), got, &wrote);
    if (rc == kIoOk && wrote != got) rc = kIoDiskWrite;
    if (rc != kIoOk) break;
  }
  in.Close();
  int close_rc = out.Close();
  if (rc == kIoOk) rc = close_rc;
  if (rc != kIoOk) {
    // A partial copy must not pass for the file: a forwarder would send it.
    // One that stays is the target of a copy that failed, as its caller
    // is told.
    (void)env->DeleteFile(target);
    LastFileError = rc;
    return false;
  }
  if (keep_time) rc = env->SetFileTime(target, from.mtime);
  if (rc != kIoOk) {
    LastFileError = rc;
    return false;
  }
  LastFileError = kIoOk;
  return true;
}

bool ReadFileHead(const std::string& name, size_t limit, std::string* text) {
  TSharedFile f(name);
  if (!ResetShared(f, 1, kShareReadOnly)) return false;
  text->assign(limit, '\0');
  size_t got = 0;
  BlockReadShared(f, text->data(), text->size(), &got);
  f.Close();
  text->resize(got);
  return true;
}

TResult ReplaceFileBytes(const std::string& name, const void* data, size_t size) {
  const std::string temp = name + ".tmp";
  TSharedFile f(temp);
  if (!RewriteShared(f, 1, kShareFull)) return TResult::Fail(LastFileError, "create", temp);
  size_t wrote = 0;
  TResult r;
  if (size > 0 && (!BlockWriteShared(f, data, size, &wrote) || wrote != size))
    r = TResult::Fail(LastFileError, "write", temp);
  const int closed = f.Close();
  if (r && closed != kIoOk) r = TResult::Fail(closed, "write", temp);
  if (r) r = TResult::Of(CurrentEnv()->RenameFile(temp, name), "rename " + temp + " to", name);
  // What is left of the new bytes goes; the file is as it was.
  if (!r) (void)CurrentEnv()->DeleteFile(temp);
  return r;
}

}  // namespace kelvo
