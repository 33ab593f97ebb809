/*
 * Gives a test its own set of the program's globals on a scratch directory. The constructor saves
 * the old ones, makes the directories and installs a fresh Config, log and INI reader; the
 * destructor deletes its own objects and restores the saved values, so overlapping trees must go
 * in the reverse order of their making. Log, LogTexts, ProcessLog and ResultLine build on one
 * another and parse the log file anew on each call. The file base helpers store and read records
 * through the program's own data functions.
 */
#include "support/bbs_tree.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/file_access.h"
#include "data/data_files.h"
#include "data/record_file.h"
#include "data/system_config.h"
#include "echomail/busy_flag.h"
#include "platform/disk_names.h"
#include "runner/globals.h"
#include "runner/ini_reader.h"
#include "runner/log_roller.h"
#include "runner/status.h"

namespace kelvo::test {

BbsTree::BbsTree()
    : SavedConfig(Config), SavedTempPath(TempPath), SavedIni(IniFile), SavedLogger(Logger) {
  // SetIni deletes whatever IniFile points at, so the saved reader must be out of its way before
  // the call below.
  IniFile = nullptr;
  MakeDirs(Root() + "data");
  MakeDirs(Root() + "logs");
  MakeDirs(Root() + "files");
  MakeDirs(Root() + "temputil");
  Config = TSystemConfigRec{};
  Config.Version = kConfigVersion;
  Config.SystemPath = Root();
  Config.DataPath = DataDir();
  Config.LogsPath = Root() + "logs/";
  Config.MaxDescLines = 25;
  TempPath = Root() + "temputil/";
  Logger = new TLogRoller(LogName(), 3, 0, 0, 0);
  ForgetAmbiguousNames();
  SetAmbiguousNameReport(LogAmbiguousName);
  SetIni("");
}

// Dir is the first member and so the last destroyed: the directory still exists while the log and
// the INI reader are deleted here.
BbsTree::~BbsTree() {
  delete IniFile;
  IniFile = SavedIni;
  delete Logger;
  Logger = SavedLogger;
  SetAmbiguousNameReport(nullptr);
  ForgetAmbiguousNames();
  if (FtnSystem) {
    SetAkaTable(nullptr);
    SetBusyWaitMillis(kDefaultBusyWaitMillis);
    ResetBusyNodes();
  }
  TempPath = SavedTempPath;
  Config = SavedConfig;
}

void BbsTree::SetMessageBases() {
  MakeDirs(Root() + "msgs");
  MakeDirs(Root() + "sema");
  Config.MsgsPath = MsgsDir();
  Config.SemaPath = Root() + "sema/";
}

TMsgBaseRec BbsTree::MsgBase(const std::string& file, uint8_t net_type, uint8_t addr_index,
                             const std::string& origin) const {
  TMsgBaseRec b{};
  b.Path = MsgsDir();
  b.FileName = file;
  b.NetType = net_type;
  b.NetAddrIndex = addr_index;
  b.Origin = origin;
  return b;
}

void BbsTree::SetFtnSystem(std::initializer_list<TNetAddress> addresses) {
  SetMessageBases();
  for (const char* d : {"fidonet", "inbound", "unsecure"}) MakeDirs(Root() + d);
  Config.OutboundPath = Root() + "fidonet/";
  Config.InboundPath = Root() + "inbound/";
  Config.InboundUnsecure = Root() + "unsecure/";
  Config.Origin = "Test BBS";
  // The first address lands in slot 0; the list must fit Config's address table.
  int i = 0;
  for (const TNetAddress& a : addresses) {
    Config.NetAddress[i] = a;
    Config.NetDomain[i] = "fidonet";
    Config.NetPrimary[i] = 1;
    ++i;
  }
  SetAkaTable(Config.NetAddress);
  ResetBusyNodes();
  SetBusyWaitMillis(0);
  FtnSystem = true;
}

void BbsTree::SetIni(const std::string& text) {
  // The old reader dies here, so a copy of the IniFile pointer taken before this call must not be
  // used after it.
  delete IniFile;
  WriteFileBytes(Root() + "kelvo.ini", text);
  IniFile = new TIniReader(Root() + "kelvo.ini");
}

std::vector<LogLine> BbsTree::Log() {
  std::vector<LogLine> lines;
  std::istringstream in(ReadFileBytes(Logger->FileName()));
  // The mark and one character, the stamp, then two more characters: a stamp of 15 puts the text
  // at offset 19. Shorter lines are skipped.
  const size_t text_at = 2 + Logger->Stamp.size() + 2;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < text_at) continue;
    lines.push_back({line[0], line.substr(text_at)});
  }
  return lines;
}

std::vector<std::string> BbsTree::LogTexts() {
  std::vector<std::string> texts;
  for (const LogLine& l : Log()) texts.push_back(l.Text);
  return texts;
}

bool BbsTree::LogHas(const std::string& text) {
  for (const LogLine& l : Log()) {
    if (l.Text == text) return true;
  }
  return false;
}

std::vector<std::string> BbsTree::ProcessLog() {
  std::vector<std::string> texts;
  for (const std::string& t : LogTexts()) {
    // Each "Process: " line throws away what came before it, so the last process remains; with no
    // such line the whole log does.
    if (t.rfind("Process: ", 0) == 0) texts.clear();
    // The last " in " is taken as the start of the time, so an earlier one in the result stays.
    // Without any, rfind gives npos and the line is kept whole.
    texts.push_back(t.rfind("Results: ", 0) == 0 ? t.substr(0, t.rfind(" in ")) : t);
  }
  return texts;
}

std::string BbsTree::ResultLine() {
  for (const std::string& t : ProcessLog()) {
    if (t.rfind("Results: ", 0) == 0) return t;
  }
  return "";
}

TFileBaseRec BbsTree::AddBase(const std::string& file_name, const std::string& name,
                              const std::string& tag) {
  TFileBaseRec rec{};
  rec.Index = static_cast<uint16_t>(NextFileBaseIndex());
  rec.Name = name.empty() ? file_name : name;
  rec.FileName = file_name;
  rec.Path = Root() + "files/" + file_name + "/";
  rec.EchoTag = tag;
  MakeDirs(rec.Path.Str());
  // EXPECT fails the test without stopping it: the record is returned even when it could not be
  // stored.
  EXPECT_TRUE(AppendFileBase(rec));
  return rec;
}

void BbsTree::List(const TFileBaseRec& base, const std::string& name, int32_t size,
                   const std::vector<std::string>& desc, uint8_t flags) {
  TFileListRec entry{};
  entry.FileName = name;
  entry.Size = size;
  entry.DateTime = 0x5A8F6000;  // 2025-04-15 12:00
  entry.Uploader = "Test";
  entry.Flags = flags;
  EXPECT_TRUE(AddFileToBase(base, entry, desc));
}

std::vector<TFileBaseRec> BbsTree::Bases() {
  std::vector<TFileBaseRec> bases;
  ReadAllRecords(FileBasesFileName(), &bases);
  return bases;
}

std::vector<TFileListRec> BbsTree::Listing(const TFileBaseRec& base) {
  std::vector<TFileListRec> entries;
  ReadAllRecords(FileBaseListName(base, ".dir"), &entries);
  return entries;
}

std::vector<uint64_t> BbsTree::Dfx(const TFileBaseRec& base) {
  std::vector<uint64_t> values;
  ReadAllRecords(FileBaseListName(base, ".dfx"), &values);
  return values;
}

std::vector<std::string> BbsTree::Desc(const TFileBaseRec& base, const TFileListRec& entry) {
  std::vector<std::string> lines;
  // DescPtr and DescLines place the text in this base's .des file, so entry must come from Listing
  // of the same base.
  ReadDescLines(FileBaseListName(base, ".des"), entry.DescPtr, entry.DescLines, &lines);
  return lines;
}

}  // namespace kelvo::test
