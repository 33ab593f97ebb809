/*
 * Gives fuzz targets a scratch directory of their own process, whole-file reads and writes in it,
 * and a mode that writes seed inputs instead of fuzzing. A target registers one seed maker, which
 * LLVMFuzzerInitialize runs with a SeedWriter when the environment names an output directory.
 * Failed writes end the process through Fail, while a file that cannot be opened for reading gives
 * an empty string.
 */
#include "support/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "common/strings.h"
#include "platform/env.h"

namespace kelvo::fuzz {
namespace {

// Creates or empties the file and writes the bytes; false on any failure.
bool WriteWholeFile(const std::string& full, const void* data, size_t size) {
  OpenOptions options;
  options.access = Access::kWrite;
  options.create = true;
  options.truncate = true;
  std::unique_ptr<File> file;
  size_t wrote = 0;
  // An empty file skips Write, and wrote, still 0, equals size. A short write counts as a failure.
  bool ok = CurrentEnv()->OpenFile(full, options, &file) == kIoOk &&
            (size == 0 || file->Write(data, size, &wrote) == kIoOk) && wrote == size;
  // Close can report a late write error, so its result counts too.
  if (file && file->Close() != kIoOk) ok = false;
  return ok;
}

// Constant initialization sets this before dynamic initializers run, so a maker registered by one
// of them is not overwritten.
SeedMaker g_seed_maker = nullptr;

}  // namespace

const std::string& ScratchDir() {
  static const std::string dir = [] {
    Env* env = CurrentEnv();
    std::string base = env->GetEnvVar("TMPDIR");
    if (base.empty()) base = "/tmp";
    if (base.back() != '/') base += '/';
    std::string d = base + "kelvo-fuzz-" + IntToStr(env->ProcessId()) + "/";
    int rc = env->CreateDir(d);
    FileInfo info;
    // A directory that already exists is accepted with whatever it holds, such as one left by an
    // earlier process with the same id.
    if (rc != kIoOk && !(env->GetFileInfo(d, &info) == kIoOk && info.is_dir)) {
      Fail(__FILE__, __LINE__, ("cannot make the scratch directory " + d).c_str());
    }
    return d;
  }();
  return dir;
}

std::string WriteScratchFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string full = ScratchDir() + name;
  if (!WriteWholeFile(full, data, size)) Fail(__FILE__, __LINE__, ("cannot write " + full).c_str());
  return full;
}

std::string WriteScratchFile(const std::string& name, std::string_view bytes) {
  return WriteScratchFile(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A missing file and an empty one both give "". A read error ends the loop and returns the bytes
// read so far.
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

// CR, LF and CR LF each end one line, and bytes past max_len are dropped, not wrapped. With
// max_len 2, "ab\r\n\ncde" gives "ab", "" and "cd".
std::vector<std::string> SplitTextLines(std::string_view text, size_t max_len) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i++];
    if (c == '\n' || c == '\r') {
      if (c == '\r' && i < text.size() && text[i] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else if (line.size() < max_len) {
      line += c;
    }
  }
  // Text that ends in a line end adds no empty line after it.
  if (!text.empty() && text.back() != '\n' && text.back() != '\r') lines.push_back(line);
  return lines;
}

SeedWriter::SeedWriter(std::string dir, std::string sample)
    : Dir(std::move(dir)), SampleDir(std::move(sample)) {
  // An empty name stays empty: a slash would turn it into the root directory, and AddSampleFile
  // takes an empty SampleDir as no samples.
  if (!Dir.empty() && Dir.back() != '/') Dir += '/';
  if (!SampleDir.empty() && SampleDir.back() != '/') SampleDir += '/';
}

void SeedWriter::Add(const std::string& name, std::string_view bytes) {
  if (!WriteWholeFile(Dir + name, bytes.data(), bytes.size())) {
    Fail(__FILE__, __LINE__, ("cannot write the seed " + Dir + name).c_str());
  }
}

// A missing sample returns false instead of failing, so the other seeds can still be written.
bool SeedWriter::AddSampleFile(const std::string& relative) {
  FileInfo info;
  if (SampleDir.empty() || CurrentEnv()->GetFileInfo(SampleDir + relative, &info) != kIoOk ||
      !info.is_regular) {
    return false;
  }
  // Keeps the seed directly in Dir: "nodelist/nodelist.100" becomes "nodelist_nodelist.100".
  Add(ReplaceAll(relative, "/", "_"), ReadWholeFile(SampleDir + relative));
  return true;
}

// Holds one maker, so a second call replaces the first. The constant result lets a static
// variable's initializer make the call.
bool RegisterSeedMaker(SeedMaker maker) {
  g_seed_maker = maker;
  return true;
}

void Fail(const char* file, int line, const char* what) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
  std::fflush(stderr);
  // libFuzzer treats the abort as a crash and keeps the input that caused it.
  std::abort();
}

}  // namespace kelvo::fuzz

// libFuzzer calls this before anything else: in seed mode the program
// writes its seeds and ends.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  using namespace kelvo;
  const std::string dir = CurrentEnv()->GetEnvVar("KELVO_FUZZ_MAKE_SEEDS");
  if (dir.empty()) return 0;
  fuzz::SeedWriter seeds(dir, CurrentEnv()->GetEnvVar("KELVO_FUZZ_SAMPLE"));
  if (fuzz::g_seed_maker != nullptr) fuzz::g_seed_maker(seeds);
  // Ends the process before any input runs, even when no maker is registered.
  std::exit(0);
}
