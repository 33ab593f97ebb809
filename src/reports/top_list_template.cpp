#include "reports/top_list_template.h"

#include <memory>

#include "common/file_access.h"
#include "common/file_buffer.h"
#include "common/paths.h"
#include "common/strings.h"
#include "platform/io_codes.h"

namespace kelvo {
namespace {

constexpr uint8_t kCtrlZ = 26;
constexpr int32_t kTemplateBuffer = 8192;

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Reads template bytes up to Ctrl-Z or the end.
class TTemplateReader {
 public:
  explicit TTemplateReader(TFileBuffer& in) : In(in) {}
  // The next byte; false at the end of the template.
  bool Next(uint8_t* c) {
    if (Ended || In.Eof()) return Ended = true, false;
    *c = In.ReadChar();
    if (*c == kCtrlZ) return Ended = true, false;
    return true;
  }

 private:
  TFileBuffer& In;
  bool Ended = false;
};

}  // namespace

std::string TopListName(const std::string& name, uint8_t len) {
  return PadRight(name, len, ' ');
}

std::string TopListValue(int64_t value, uint8_t len) {
  return PadLeft(IntToCommaStr(value), len, ' ');
}

int FillTopListTemplate(const std::string& template_name, const std::string& output_name,
                        const TTopListFill& fill) {
  TFileBuffer in(kTemplateBuffer);
  if (!in.Open(template_name, 1, bmOpen, kShareReadOnly)) {
    return LastFileError != 0 ? LastFileError : kIoFileNotFound;
  }
  // Written beside the output and put in its place only when whole: a run
  // that is killed or meets a full disk leaves the last list.
  const std::string scratch = output_name + ".tmp";
  TFileBuffer out(kTemplateBuffer);
  if (!out.Open(scratch, 1, bmCreate, kShareFull)) {
    return LastFileError != 0 ? LastFileError : kIoFileNotFound;
  }

  TTemplateReader reader(in);
  std::string text;  // the output of the current placeholder or byte
  bool write_ok = true;
  auto emit = [&](const std::string& s) {
    if (!s.empty() && !out.WriteBlock(s.data(), static_cast<int32_t>(s.size()))) {
      write_ok = false;
    }
  };

  uint8_t c;
  while (write_ok && reader.Next(&c)) {
    if (c != '@') {
      emit(std::string(1, static_cast<char>(c)));
      continue;
    }
    // Whatever of a placeholder was read is copied unchanged when it turns
    // out not to be one, or when the template ends inside it.
    std::string raw = "@";
    uint8_t a, b;
    if (!reader.Next(&a)) { emit(raw); break; }
    raw += static_cast<char>(a);
    if (!reader.Next(&b)) { emit(raw); break; }
    raw += static_cast<char>(b);
    const std::string code = raw.substr(1);
    if (code == "DE") {
      emit(fill.Desc);
      continue;
    }
    if (code != "NA" && code != "DA") {
      emit(raw);
      continue;
    }
    uint8_t d1, d2;
    if (!reader.Next(&d1)) { emit(raw); break; }
    raw += static_cast<char>(d1);
    if (!reader.Next(&d2)) { emit(raw); break; }
    raw += static_cast<char>(d2);
    if (!IsDigit(d1) || !IsDigit(d2)) {
      emit(raw);
      continue;
    }
    TTopListUser user = fill.UserAt((d1 - '0') * 10 + (d2 - '0'));
    emit(code == "NA" ? TopListName(user.Name, fill.NameLen)
                      : TopListValue(user.Value, fill.DataLen));
  }
  (void)in.Close();  // read only: nothing to write out
  if (!out.Close()) write_ok = false;
  int rc = write_ok ? kIoOk : kIoDiskWrite;
  if (rc == kIoOk) rc = CurrentEnv()->RenameFile(scratch, output_name);
  // A list given up: its scratch file goes (one that stays is written over
  // by the next run).
  if (rc != kIoOk) (void)DeleteFile(scratch);
  return rc;
}

}  // namespace kelvo
