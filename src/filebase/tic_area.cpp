/*
 * Creates a file base for an area tag that has none yet. CreateTicArea builds the whole record in
 * memory and makes its checks before it changes anything on disk. Then it makes the directory,
 * appends the record and links the sender, in that order, so a record is not added before its
 * directory is made.
 */
#include "filebase/tic_area.h"

#include <cstring>

#include "common/dates.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/file_base.h"
#include "data/link_file.h"
#include "runner/status.h"

namespace kelvo {

// The tag becomes part of a file name and a directory name, so it must be a plain name. The limit
// is taken from the EchoTag field itself and follows its declared size.
bool IsSafeAreaTag(const std::string& tag) {
  return IsPlainFileName(tag) && tag.size() <= TFileBaseRec{}.EchoTag.Capacity();
}

TAreaCreation CreateTicArea(const TTicInfo& info, int aka, TFileBaseRec& base) {
  const TTicSettings& s = info.Settings;
  if (!IsSafeAreaTag(info.Area)) return TAreaCreation::kRefused;
  // With prefix "/files/tic_" and area "GAMES" the name is "tic_GAMES" and the path
  // "/files/tic_GAMES/", given that JustPath keeps its trailing slash.
  std::string file_name =
      ReplaceAll(ReplaceAll(JustFile(s.DirPrefix) + info.Area, "/", "_"), "\\", "_");
  std::string path = JustPath(s.DirPrefix) + file_name + "/";
  TFileBaseRec rec;
  // Flags are only OR-ed in below, so they must start at zero.
  std::memset(&rec, 0, sizeof rec);
  if (file_name.size() > rec.FileName.Capacity() || path.size() > rec.Path.Capacity()) {
    return TAreaCreation::kRefused;
  }
  const int32_t index = NextFileBaseIndex();
  if (index < 0) {
    WriteLog(1, '!', "    Cannot read " + FileBasesFileName() + " (error " +
                         IntToStr(LastFileError) + ") to create area " + info.Area);
    return TAreaCreation::kFailed;
  }
  rec.NetAddrIndex = static_cast<uint8_t>(aka);
  rec.Index = static_cast<uint16_t>(index);
  rec.Name = info.AreaDesc.empty() ? info.Area : info.AreaDesc;
  rec.FtpName = ReplaceAll(rec.Name.Str(), " ", "_");
  rec.FileName = file_name;
  rec.Created = CurrentPackedTime();
  rec.EchoTag = info.Area;
  rec.Path = path;
  rec.NewScan = static_cast<uint8_t>(StrToInt(s.NewScan));
  rec.DispFile = s.DispFile;
  rec.Template = s.Template;
  if (s.FreeFiles == "1") rec.Flags |= fbfFreeFiles;
  if (s.ShowUploader == "1") rec.Flags |= fbfShowUploader;
  // The order here must match the order of s.Acs, since the two are paired by index.
  PStr<30>* acs[kAcsKeyCount] = {&rec.AcsList,   &rec.AcsFtp,   &rec.AcsDownload,
                                 &rec.AcsUpload, &rec.AcsHatch, &rec.AcsSysop};
  for (int i = 0; i < kAcsKeyCount; ++i) *acs[i] = s.Acs[i];

  // Another base already owns these listing files (or the name, in any
  // letter case): creating a second one would mix two areas.
  const TFound named = LookupFileBaseFileName(file_name);
  // An unreadable list cannot show that the name is free, so this is kept apart from not found.
  if (named == TFound::kFailed) {
    WriteLog(1, '!', "    Cannot read " + FileBasesFileName() + " (error " +
                         IntToStr(LastFileError) + ") to create area " + info.Area);
    return TAreaCreation::kFailed;
  }
  if (FileExist(FileBaseListName(rec, ".dir")) || named == TFound::kFound) {
    WriteLog(2, '!', "    Skip create area; datafiles exist");
    return TAreaCreation::kSkipped;
  }
  // A base that cannot be made now is made by a later run: the pair waits.
  if (!MakePath(path)) {
    WriteLog(1, '!', "    Cannot create " + path + "; the file waits in the inbound");
    return TAreaCreation::kSkipped;
  }
  if (!AppendFileBase(rec)) {
    WriteLog(1, '!', "    Cannot add the area to " + FileBasesFileName() + "; the file waits in the inbound");
    return TAreaCreation::kSkipped;
  }
  // The area already exists here, so a failed link is only logged and the result is still
  // kCreated.
  if (info.KnownSender && !AddLink(rec, info.Sender.Index))
    WriteLog(1, '!', "    Cannot link " + AddrToStr(info.Sender.Address) + " to " + rec.EchoTag.Str());
  WriteLog(1, '+', "    Created area " + rec.EchoTag.Str());
  // The caller's base is filled only on this path; the earlier returns leave it untouched.
  base = rec;
  return TAreaCreation::kCreated;
}

}  // namespace kelvo
