// The line reader of the BBS's text files (lists, FILES.BBS, nodelists) on
// arbitrary bytes, with small buffers: the lines agree with a plain split
// (SplitTextLines), of the text up to its first Ctrl-Z when that ends it.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <vector>

#include "common/text_reader.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

// The text first; the last bytes choose the buffer and the limit.
void Seeds(fuzz::SeedWriter& seeds) {
  seeds.AddSampleFile("filebone.na");
  seeds.AddSampleFile("files/sysutils/FILES.BBS");
  seeds.AddSampleFile("nodelist/nodelist.100");
  seeds.Add("ends", std::string("a\r\nb\rc\n\r\n\r\rd", 13) + std::string("\x05\x00\x03", 3));
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const size_t buf_size = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(0, 8)
                                           : in.ConsumeIntegralInRange<size_t>(1, 9000);
  const size_t max_len = in.ConsumeIntegralInRange<size_t>(0, 300);
  const bool ctrl_z_ends = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();

  TTextReader reader(buf_size);
  FUZZ_CHECK(reader.Open(fuzz::WriteScratchFile("list.txt", text)));
  if (ctrl_z_ends) reader.EndAtCtrlZ();
  const std::vector<std::string> want =
      fuzz::SplitTextLines(ctrl_z_ends ? text.substr(0, text.find('\x1a')) : text, max_len);
  std::string line;
  size_t n = 0;
  while (reader.ReadLine(&line, max_len)) {
    FUZZ_CHECK(n < want.size());
    FUZZ_CHECK(line == want[n]);
    ++n;
  }
  FUZZ_CHECK(n == want.size());
  reader.Close();
  return 0;
}
