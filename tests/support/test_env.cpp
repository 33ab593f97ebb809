/*
 * Scratch directories, whole-file input and output and shell runs for the tests, on the standard
 * library and POSIX calls. Only the directory constructor and MakeDirs throw on failure here; a
 * missing file reads as an empty string.
 */
#include "support/test_env.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvo::test {

TempDir::TempDir() : TempDir(std::filesystem::temp_directory_path().string() + "/") {}

TempDir::TempDir(const std::string& parent) {
  std::string tmpl = parent + "kelvo-test-XXXXXX";
  // mkdtemp writes the final name over the X's, so it needs a writable buffer with its own NUL.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = std::string(buf.data()) + "/";
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFileBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFileBytes(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void MakeDirs(const std::string& dir) { std::filesystem::create_directories(dir); }

std::string BinDir() { return std::string(KELVO_BIN_DIR) + "/"; }
std::string SourceDir() { return std::string(KELVO_SOURCE_DIR) + "/"; }

int RunShell(const std::string& command, std::string* output) {
  std::string cmd = command + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = pclose(p);
  if (output) *output = out;
  // A command ended by a signal gives -1, as a failed popen does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace kelvo::test
