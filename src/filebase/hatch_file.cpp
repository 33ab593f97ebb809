#include "filebase/hatch_file.h"

#include <string>

#include "filebase/file_crc.h"
#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"
#include "common/text_reader.h"
#include "data/data_files.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "data/record_file.h"
#include "filebase/file_id_diz.h"
#include "filebase/tic_forward.h"
#include "filebase/tic_listing.h"
#include "platform/env.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {
namespace {

constexpr const char* kCreatedBy = "Created By Pelmar BBS v1.12 A9";

void CannotHatch(const std::string& why) { WriteLog(1, '!', "    Cannot hatch: " + why); }

void HatchEntry(int64_t number, const std::string& file, const std::string& mask,
                const TTicSettings& s, TTossCounters& counters) {
  WriteLog(1, '+', "  Hatch " + file + " into base " + IntToStr(number) +
                       (mask.empty() ? "" : " replacing \"" + mask + "\""));
  TFileBaseRec base;
  if (FindFirstRecord<TFileBaseRec>(
          FileBasesFileName(), [&](const TFileBaseRec& r) { return r.Index == number; },
          &base) < 0) {
    return CannotHatch("no file base " + IntToStr(number));
  }
  if (base.EchoTag.Empty()) return CannotHatch("base " + IntToStr(number) + " has no file echo");
  const std::string base_path = FileBaseDir(base);
  std::string source = file.empty() ? "" : IsPlainFileName(file)
                                               ? FindFileCaseless(base_path + file)
                                               : file;
  std::string file_name = JustFile(source);
  if (!IsPlainFileName(file_name) || !FileExist(source)) {
    return CannotHatch("no such file " + (source.empty() ? file : source));
  }
  // A name too long for the listing is kept under one that fits; a file of
  // the base's own directory is renamed to it, so that it is there once.
  std::string long_name = file_name;
  file_name = ListedFileName(long_name);
  std::string target = base_path + file_name;
  if (source != target) {
    bool in_base = source == base_path + long_name;
    if (in_base ? !RenameFile(source, target) : !CopyFile(source, target, true))
      return CannotHatch("unable to copy to " + target);
  }

  TDescLines desc;
  bool described = GetFileIdDiz(target, desc, TempPath) && desc.Count() > 0;
  if (!described) {
    desc.Clear();
    desc.Add(s.NoDesc);
  }
  int64_t size = FileSizeOf(target);
  if (!IsDupeFile(base, file_name, false) &&
      !ListTicFile(base, file_name, static_cast<int32_t>(size), s.Uploader, desc)) {
    return;
  }
  uint32_t crc = 0;
  FileCrc32(target, &crc);
  TNetAddress own = BaseOwnAddress(base);
  TPDKStringList lines;
  lines.Add(kCreatedBy);
  lines.Add("File " + file_name);
  if (file_name != long_name) lines.Add("LFile " + long_name);
  if (!mask.empty()) lines.Add("Replaces " + mask);
  lines.Add("Area " + base.EchoTag.Str());
  lines.Add("Desc " + StripPipe(desc[0]));
  // Desc is one line; the whole description travels in LDesc lines.
  if (described)
    for (const std::string& line : desc.Lines) lines.Add("LDesc " + StripPipe(line));
  lines.Add("Size " + IntToStr(size));
  lines.Add("Crc " + UpperCase(IntToHex(crc, 8)));
  lines.Add("Origin " + AddrToStr(own));
  counters.Tossed += ForwardTic(own, file_name, base, lines, CurrentEnv()->UnixNow(), &counters.Boxes);
  WriteLog(1, '+', "    Hatched into " + StripPipe(base.Name.Str()));
}

}  // namespace

void ProcessHatchFile(const TTicSettings& settings, TTossCounters& counters) {
  std::string name = DataFileName(kHatchFileName);
  TTextReader text;
  if (!text.Open(name)) return;
  std::string line;
  while (text.ReadLine(&line)) {
    if (StripBoth(line, ' ').empty()) continue;
    HatchEntry(StrToInt(WordGet(1, line, ',')), StripBoth(WordGet(2, line, ','), ' '),
               StripBoth(WordGet(3, line, ','), ' '), settings, counters);
  }
  text.Close();
  // One that stays is hatched again by the next run.
  if (!DeleteFile(name)) WriteLog(1, '!', "  Cannot delete " + name + "; its files are hatched again");
}

}  // namespace kelvo
