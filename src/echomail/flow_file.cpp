/*
 * Adds a file to a mailer's flow file once, by reading the whole list into memory, comparing it
 * line by line and appending at the end if no line matches.
 */
#include "echomail/flow_file.h"

#include <string_view>

#include "common/file_buffer.h"
#include "common/strings.h"

namespace kelvo {
namespace {

bool NamesFile(std::string_view line, std::string_view name) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (SameText(line, name)) return true;
  // The empty test is needed: substr(1) of an empty view throws.
  return !line.empty() && SameText(line.substr(1), name);
}

}  // namespace

bool AddToFlowFile(const std::string& flow, const std::string& name) {
  TFileBuffer f(4096);
  if (!f.Open(flow, 1, bmOpenCreate, kShareFull)) return false;
  int64_t size = f.Size();
  std::string text;
  text.resize(static_cast<size_t>(size));
  size_t got = 0;
  while (got < text.size()) {
    int32_t want = static_cast<int32_t>(std::min<size_t>(text.size() - got, 4096));
    int32_t n = f.ReadBlock(text.data() + got, want);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // A list read in part could hide an existing entry and lead to a duplicate.
  if (got != text.size()) {
    (void)f.Close();  // nothing written yet
    return false;
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (NamesFile(std::string_view(text).substr(start, end - start), name)) return f.Close();
    start = end + 1;
  }
  // A last line without its line end (another program wrote it) must not
  // run into the new one.
  std::string line;
  // After a text of "^a", adding b writes "\r\n^b\r\n".
  if (!text.empty() && text.back() != '\n') line = "\r\n";
  line += "^" + name + "\r\n";
  bool ok = f.Seek(size) && f.WriteBlock(line.data(), static_cast<int32_t>(line.size()));
  // Close stands first so that it also runs when the write failed.
  return f.Close() && ok;
}

}  // namespace kelvo
