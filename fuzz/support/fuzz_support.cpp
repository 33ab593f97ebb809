#include "support/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/strings.h"
#include "platform/env.h"

namespace kelvo::fuzz {

const std::string& ScratchDir() {
  static const std::string dir = [] {
    Env* env = CurrentEnv();
    std::string base = env->GetEnvVar("TMPDIR");
    if (base.empty()) base = "/tmp";
    if (base.back() != '/') base += '/';
    std::string d = base + "kelvo-fuzz-" + IntToStr(env->ProcessId()) + "/";
    int rc = env->CreateDir(d);
    FileInfo info;
    if (rc != kIoOk && !(env->GetFileInfo(d, &info) == kIoOk && info.is_dir)) {
      Fail(__FILE__, __LINE__, ("cannot make the scratch directory " + d).c_str());
    }
    return d;
  }();
  return dir;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string full = ScratchDir() + name;
  OpenOptions options;
  options.access = Access::kWrite;
  options.create = true;
  options.truncate = true;
  std::unique_ptr<File> file;
  size_t wrote = 0;
  bool ok = CurrentEnv()->OpenFile(full, options, &file) == kIoOk &&
            (size == 0 || file->Write(data, size, &wrote) == kIoOk) && wrote == size;
  if (file && file->Close() != kIoOk) ok = false;
  if (!ok) Fail(__FILE__, __LINE__, ("cannot write " + full).c_str());
  return full;
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
  return WriteScratchFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string ReadWholeFile(const std::string& full_name) {
  std::unique_ptr<File> file;
  if (CurrentEnv()->OpenFile(full_name, OpenOptions{}, &file) != kIoOk) return "";
  std::string bytes;
  char buf[8192];
  size_t got = 0;
  while (file->Read(buf, sizeof buf, &got) == kIoOk && got > 0) bytes.append(buf, got);
  file->Close();
  return bytes;
}

void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace kelvo::fuzz
