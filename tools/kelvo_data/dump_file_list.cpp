// A file base's ".dir" listing: every entry, its description lines from
// the ".des" file beside it, and its ".dfx" checksum slot.
#include "commands.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

namespace {

// The slot belongs to entry i by position alone, so a checksum file with fewer slots than the
// listing has entries gives "(no slot)" for the later ones. DfxEmpty is tested first, so that
// value is never compared with the name's checksum.
std::string ShowDfx(const std::vector<uint64_t>& dfx, size_t i, const TFileListRec& e) {
  if (i >= dfx.size()) return "(no slot)";
  std::string text = "0x" + IntToHex(dfx[i], 16);
  if (dfx[i] == DfxEmpty) return text + " (DfxEmpty)";
  return text + (dfx[i] == FileNameCrc(e.FileName.Str()) ? " (FileNameCrc of FileName)"
                                                          : " (not the FileNameCrc of FileName)");
}

}  // namespace

int DumpFileList(const std::string& name) {
  std::vector<TFileListRec> recs;
  size_t trailing = 0;
  if (!ReadDumpRecords(name, &recs, &trailing)) return 1;
  // The companion files are looked for in any case, since their names may be spelled differently
  // from the listing's.
  std::string des_name = FindFileCaseless(StripExt(name) + ".des");
  std::string dfx_name = FindFileCaseless(StripExt(name) + ".dfx");
  std::string des;
  bool have_des = FileExist(des_name) && ReadWholeFile(des_name, &des);
  std::vector<uint64_t> dfx;
  size_t dfx_trailing = 0;
  bool have_dfx = FileExist(dfx_name) && ReadDumpRecords(dfx_name, &dfx, &dfx_trailing);

  std::string out = FileHeading(name, recs.size(), sizeof(TFileListRec));
  out += "descriptions: " + (have_des ? des_name : "(none)") + "\n";
  out += "checksums: " + (have_dfx ? dfx_name + ", " + std::to_string(dfx.size()) + " slots" : "(none)") + "\n";
  bool bad_des = false;
  for (size_t i = 0; i < recs.size(); ++i) {
    const TFileListRec& e = recs[i];
    out += RecordHeading(i, sizeof e);
    DUMP_FIELD(out, e, FileName);
    DUMP_FIELD(out, e, Size);
    DUMP_TIME(out, e, DateTime);
    DUMP_FIELD(out, e, Uploader);
    DUMP_FIELD(out, e, Flags);
    DUMP_FIELD(out, e, Reserved111);
    DUMP_FIELD(out, e, DescPtr);
    DUMP_FIELD(out, e, DescLines);
    // DescPtr is a byte offset into the descriptions. Each line there is a length byte followed by
    // that many characters, so the lines can only be reached by walking from the first.
    size_t at = e.DescPtr;
    for (int n = 1; n <= e.DescLines && have_des; ++n) {
      // The first test must come before the length byte is read. With 10 bytes and at = 6, a
      // length of 3 ends exactly at 10 and passes, while 4 would need 11 and stops this entry's
      // lines.
      if (at >= des.size() || at + 1 + static_cast<uint8_t>(des[at]) > des.size()) {
        Line(out, "Desc[" + std::to_string(n) + "]", "(past the end of the descriptions)");
        bad_des = true;
        break;
      }
      // The cast keeps lengths above 127 positive where char is signed.
      size_t len = static_cast<uint8_t>(des[at]);
      Line(out, "Desc[" + std::to_string(n) + "]", Quoted(des.substr(at + 1, len)));
      at += 1 + len;
    }
    if (have_dfx) Line(out, "Dfx", ShowDfx(dfx, i, e));
  }
  Out(out);
  int status = FinishDump(name, trailing, sizeof(TFileListRec));
  if (bad_des) {
    Err("kelvo-data dump: " + des_name + " is truncated: a description runs past its end\n");
    status = 1;
  }
  return status;
}

}  // namespace kelvo::data_tool
