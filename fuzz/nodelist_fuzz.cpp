// A nodelist issue of arbitrary bytes appended to the merged list: the
// result is its lines up to the first Ctrl-Z as the text reader gives them,
// CR LF after each,
// without comments and, when asked, without Down and Pvt lines; a plain
// file and an unpacked member give the same.
#include <string>
#include <vector>

#include "common/paths.h"
#include "echomail/nodelist_merge.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

void Seeds(fuzz::SeedWriter& seeds) {
  seeds.AddSampleFile("nodelist/nodelist.100");
  seeds.AddSampleFile("files/nodelist/nodelist.txt");
  seeds.Add("kinds", ";A comment\r\nZone,2,Europe,Somewhere,Someone,-Unpublished-,300\r\n"
                     "Down,5,Gone,Nowhere,Nobody,-Unpublished-,300\r\nPvt,6,Private\r\n"
                     "Down\r\nPvt\n,7,Plain\r" + std::string(300, 'n') + "\r\n\x1a");
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const TNodelistFilter filter{size > 0 && (data[0] & 1) != 0, size > 0 && (data[0] & 2) != 0};
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string want;
  for (const std::string& line : fuzz::SplitTextLines(text.substr(0, text.find('\x1a')), 255)) {
    if (!line.empty() && line[0] == ';') continue;
    if (filter.StripDown && line.compare(0, 4, "Down") == 0) continue;
    if (filter.StripPrivate && line.compare(0, 3, "Pvt") == 0) continue;
    want += line + "\r\n";
  }
  const std::string source = fuzz::WriteScratchFile("nodelist.123", text);
  for (bool member : {false, true}) {
    const std::string merged = fuzz::ScratchDir() + "nodelist.txt";
    (void)DeleteFile(merged);  // one that stays fails the check below
    FUZZ_CHECK(AppendNodelist(source, merged, filter, member));
    FUZZ_CHECK(fuzz::ReadWholeFile(merged) == want);
  }
  return 0;
}
