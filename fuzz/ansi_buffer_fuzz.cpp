// The terminal emulator behind FILE_ID.DIZ descriptions on arbitrary
// bytes, fed directly and loaded from a file: the cursor stays on the
// screen, and the saved text has one line per screen line.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "filebase/ansi_buffer.h"
#include "support/fuzz_support.h"

using namespace kelvo;

namespace {

void CheckScreen(const TAnsiBuffer& b) {
  FUZZ_CHECK(b.CurX() >= 1 && b.CurX() <= TAnsiBuffer::kColumns);
  FUZZ_CHECK(b.CurY() >= 1 && b.CurY() <= b.MaxLines());
}

// The text first; the last bytes choose the screen, the width and the
// modes.
void Seeds(fuzz::SeedWriter& seeds) {
  seeds.AddSampleFile("toplists/template.ans");
  seeds.AddSampleFile("files/sysutils/README.TXT");
  const std::string tail("\x01\x28\x0a", 3);
  seeds.Add("ansi", "\x1b[2J\x1b[1;33;44mTitle\x1b[0m\r\n\x1b[10C|14yellow|07 @X1Fat\x03" "5heart"
                    "\x1b[s\x1b[5;70H\x1b[u\x1b[K\x1b[999;999H\x1b[?7h\x1b[A\x1b[B\x1b[D\t\b\x1a" + tail);
  seeds.Add("lines", "one\r\ntwo\nthree\rfour\r\n\r\n" + std::string(200, 'w') + tail);
}
KELVO_FUZZ_SEEDS(Seeds);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int32_t max_lines = in.ConsumeIntegralInRange<int32_t>(-1, 40);
  const int width = in.ConsumeIntegralInRange<int>(0, 90);
  const bool every_line = in.ConsumeBool();
  const std::string text = in.ConsumeRemainingBytesAsString();

  TAnsiBuffer b(max_lines);
  FUZZ_CHECK(b.MaxLines() >= 1);
  b.ProcessBuffer(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  CheckScreen(b);
  // The same bytes from a file, below what is on the screen.
  FUZZ_CHECK(b.Load(fuzz::WriteScratchFile("file_id.diz", text), true));
  CheckScreen(b);
  b.FindLastLine();
  FUZZ_CHECK(b.LastLine() >= 1 && b.LastLine() <= b.MaxLines());
  b.HasColors();

  const std::string out = fuzz::ScratchDir() + "desc.txt";
  FUZZ_CHECK(b.SaveAsText(out, true, every_line, width));
  const std::string saved = fuzz::ReadWholeFile(out);
  size_t lines = 0;
  for (size_t p = saved.find("\r\n"); p != std::string::npos; p = saved.find("\r\n", p + 2)) {
    ++lines;
  }
  FUZZ_CHECK(lines == static_cast<size_t>(b.LastLine()));
  return 0;
}
