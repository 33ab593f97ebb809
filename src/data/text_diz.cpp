// The FILE_ID.DIZ block of a text file: the lines between "@BEGIN_FILE_ID_DIZ"
// and "@END_FILE_ID_DIZ", trimmed and cut to the description width, empty
// ones left out.
#include "data/text_diz.h"

#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "common/text_reader.h"

namespace kelvo {
namespace {

constexpr const char* kDizName = "file_id.diz";
constexpr size_t kDizWidth = 50;

}  // namespace

bool ExtractTextDiz(const std::string& source, const std::string& target_dir) {
  TTextReader text;
  if (!text.Open(source)) return false;
  std::string line;
  bool begun = false;
  while (!begun && text.ReadLine(&line)) {
    begun = Pos("@BEGIN_FILE_ID_DIZ", UpperCase(line)) > 0;
  }
  TSharedFile out(target_dir + kDizName);
  bool failed = false;
  while (begun && text.ReadLine(&line)) {
    if (Pos("@END_FILE_ID_DIZ", UpperCase(line)) > 0) break;
    std::string kept = StripBoth(line, ' ').substr(0, kDizWidth);
    if (kept.empty() || failed) continue;
    if (!out.IsOpen()) {
      // One left by an earlier extraction; the rewrite empties it anyway.
      (void)DeleteFile(out.Name);
      if (!RewriteShared(out, 1, kShareExclusive)) {
        failed = true;
        continue;
      }
    }
    kept += "\r\n";
    size_t wrote = 0;
    if (!BlockWriteShared(out, kept.data(), kept.size(), &wrote) || wrote != kept.size()) {
      failed = true;
    }
  }
  text.Close();
  if (!out.IsOpen()) return false;
  return out.Close() == kIoOk && !failed;
}

}  // namespace kelvo
