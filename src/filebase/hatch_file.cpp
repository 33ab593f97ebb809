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
#include "filebase/tic_journal.h"
#include "filebase/tic_listing.h"
#include "platform/env.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {
namespace {

constexpr const char* kCreatedBy = "Created By Pelmar BBS v1.12 A9";

void CannotHatch(const std::string& why) { WriteLog(1, '!', "    Cannot hatch: " + why); }

// One entry; false when it could not be finished (a list that cannot be
// read, a full disk): it and the entries after it wait, with "hatch.dat".
bool HatchEntry(uint32_t entry, int64_t number, const std::string& file, const std::string& mask,
                const TTicSettings& s, TTicJournal& journal, TTossCounters& counters) {
  WriteLog(1, '+', "  Hatch " + file + " into base " + IntToStr(number) +
                       (mask.empty() ? "" : " replacing \"" + mask + "\""));
  TFileBaseRec base;
  const TFound found = LookupFileBaseByIndex(number, base);
  if (found == TFound::kFailed) {
    WriteLog(1, '!', "    Cannot read " + FileBasesFileName() + " (error " +
                         IntToStr(LastFileError) + ")");
    return false;
  }
  if (found == TFound::kNone) {
    CannotHatch("no file base " + IntToStr(number));
    return true;
  }
  if (base.EchoTag.Empty()) {
    CannotHatch("base " + IntToStr(number) + " has no file echo");
    return true;
  }
  const std::string base_path = FileBaseDir(base);
  std::string source = file.empty() ? "" : IsPlainFileName(file)
                                               ? FindFileCaseless(base_path + file)
                                               : file;
  // A name too long for the listing is kept under one that fits; a file of
  // the base's own directory is renamed to it, so that it is there once.
  const std::string long_name = JustFile(source);
  const std::string file_name = ListedFileName(long_name);
  const std::string target = base_path + file_name;
  const bool in_base = source == base_path + long_name;
  // A run killed after that rename left the file under the listed name; the
  // journal, written before it, says the entry got that far.
  const TTicJournalHeader& begun = journal.Header();
  if (in_base && !FileExist(source) && journal.Active() && begun.Kind == tjHatch &&
      begun.Entry == entry && begun.FileName == file_name && FileExist(target)) {
    source = target;
  }
  if (!IsPlainFileName(long_name) || !FileExist(source)) {
    CannotHatch("no such file " + (source.empty() ? file : source));
    return true;
  }
  if (!journal.Begin(tjHatch, entry, "", file_name, DataFileName(kHatchFileName), base.Index)) {
    return false;
  }
  if (source != target) {
    if (in_base ? !RenameFile(source, target) : !CopyFile(source, target, true)) {
      CannotHatch("unable to copy to " + target);
      return LastFileError != kIoDiskWrite;
    }
  }

  TDescLines desc;
  bool described = GetFileIdDiz(target, desc, TempPath) && desc.Count() > 0;
  if (!described) {
    desc.Clear();
    desc.Add(s.NoDesc);
  }
  int64_t size = FileSizeOf(target);
  const TFound listed = LookupDupeFile(base, file_name, false);
  if (listed == TFound::kFailed) {
    WriteLog(1, '!', "    Cannot read " + FileBaseListName(base, ".dfx") + " (error " +
                         IntToStr(LastFileError) + ")");
    return false;
  }
  if (listed == TFound::kNone &&
      !ListTicFile(base, file_name, static_cast<int32_t>(size), s.Uploader, desc)) {
    return false;
  }
  if (!journal.Listed(base.Index)) return false;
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
  TForwardResult sent = ForwardTicTo(own, file_name, base, lines, CurrentEnv()->UnixNow(), &journal,
                                     &counters.Boxes);
  counters.Tossed += sent.Written;
  if (!sent.Complete) return false;
  WriteLog(1, '+', "    Hatched into " + StripPipe(base.Name.Str()));
  return true;
}

}  // namespace

void ProcessHatchFile(const TTicSettings& settings, TTicJournal& journal,
                      TTossCounters& counters) {
  std::string name = DataFileName(kHatchFileName);
  // The entries a killed run finished are passed over, as long as the file
  // is still the one it read.
  uint32_t done_before = 0;
  if (journal.Active() && journal.Header().Kind == tjHatch) {
    if (FileExist(name) && journal.SameSource(name)) {
      done_before = journal.Header().Entry;
    } else {
      journal.Clear();
    }
  }
  TTextReader text;
  if (!text.Open(name)) return;
  std::string line;
  uint32_t entry = 0;
  while (text.ReadLine(&line)) {
    if (StripBoth(line, ' ').empty()) continue;
    if (++entry < done_before) continue;
    if (!HatchEntry(entry, StrToInt(WordGet(1, line, ',')), StripBoth(WordGet(2, line, ','), ' '),
                    StripBoth(WordGet(3, line, ','), ' '), settings, journal, counters)) {
      text.Close();
      WriteLog(1, '!', "  " + name + " waits for a later run from this entry on");
      return;
    }
  }
  text.Close();
  // One that stays is hatched again by the next run.
  if (!DeleteFile(name)) WriteLog(1, '!', "  Cannot delete " + name + "; its files are hatched again");
  journal.Clear();
}

}  // namespace kelvo
