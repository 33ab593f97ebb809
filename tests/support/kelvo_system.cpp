/*
 * Drives one Kelvo tree for a test: kelvo-data makes it, the test adjusts its configuration, INI
 * file and nodes, and the real program then runs on it as a child process. Init comes first, since
 * the other paths are taken from the cfg_ it loads. Edits to cfg_ reach the child only through
 * SaveConfig, and this process's globals only through Use. Those globals are shared by all
 * systems, so the last Use wins.
 */
#include "support/kelvo_system.h"

#include "common/paths.h"
#include "common/strings.h"
#include "data/data_files.h"
#include "data/record_file.h"
#include "common/net_address.h"
#include "runner/globals.h"
#include "app/processes.h"
#include "support/echo_nodes.h"
#include "support/test_env.h"

namespace kelvo::test {

namespace {

struct IniSection {
  std::string Name;  // "" for the lines before the first section
  std::vector<std::string> Lines;
};

std::vector<IniSection> ParseIni(const std::string& text) {
  // One nameless section exists from the start, so back() is valid even when text stands before
  // the first header.
  std::vector<IniSection> sections(1);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A last line without a newline ends the loop too: for "a=1" end is 3 and at becomes 4, past
    // the size.
    at = end + 1;
    if (line.size() > 1 && line[0] == '[' && line.back() == ']')
      sections.push_back({line.substr(1, line.size() - 2), {}});
    else
      sections.back().Lines.push_back(line);
  }
  return sections;
}

// Every line gets CRLF, whatever ending it was read with; comments and blank lines survive because
// ParseIni keeps them as lines.
std::string IniText(const std::vector<IniSection>& sections) {
  std::string text;
  for (const IniSection& s : sections) {
    if (!s.Name.empty()) text += "[" + s.Name + "]\r\n";
    for (const std::string& l : s.Lines) text += l + "\r\n";
  }
  return text;
}

bool IsProcessSwitch(const std::string& line) {
  // Without a '=' find gives npos and the whole line is the key, so a bare process name counts as
  // a switch too.
  std::string key = StripBoth(line.substr(0, line.find('=')), ' ');
  for (const TProcessEntry& p : kProcesses)
    if (SameText(key, p.Name)) return true;
  return false;
}

}  // namespace

bool KelvoSystem::Init(const std::string& root, std::string* error) {
  root_ = root;
  std::string out;
  if (RunShell("timeout 120 " + BinDir() + "kelvo-data init " + root, &out) != 0) {
    *error = "kelvo-data init failed: " + out;
    return false;
  }
  if (ReadSystemConfigFile(root + kConfigFileName, cfg_) != 0) {
    *error = "cannot read " + root + kConfigFileName;
    return false;
  }
  return true;
}

void KelvoSystem::ClearSampleTraffic() {
  auto clear = [](const std::string& dir, bool keep_links) {
    // Subdirectories stay, and with keep_links so do the lnk files.
    for (const DirEntry& e : ListDirectory(dir))
      if (e.is_regular && !(keep_links && SameText(JustExt(e.name), "lnk"))) (void)DeleteFile(dir + e.name);
  };
  clear(Inbound(), false);
  clear(Outbound(), false);
  clear(MsgsPath(), true);
  clear(cfg_.SemaPath.Str(), false);
  (void)DeleteFile(cfg_.DataPath.Str() + "hatch.dat");
}

void KelvoSystem::SaveConfig() {
  WriteFileBytes(root_ + kConfigFileName, std::string(reinterpret_cast<const char*>(&cfg_), sizeof cfg_));
}

void KelvoSystem::SetOnlyAddress(const TNetAddress& address) {
  // All 30 slots are emptied first, so that no address of the sample stays beside the new one.
  // Only cfg_ changes here.
  for (int i = 0; i < 30; ++i) {
    cfg_.NetAddress[i] = TNetAddress{};
    cfg_.NetDomain[i] = "";
    cfg_.NetPrimary[i] = 0;
  }
  cfg_.NetAddress[0] = address;
  cfg_.NetDomain[0] = "fidonet";
  cfg_.NetPrimary[0] = 1;
}

void KelvoSystem::Use() {
  // This is a copy: later edits to cfg_ need another Use.
  Config = cfg_;
  SetAkaTable(Config.NetAddress);
  TempPath = root_ + "temputil/";
  MakeDirs(TempPath);
}

void KelvoSystem::SetProcesses(const std::vector<std::string>& on) {
  std::vector<IniSection> ini = ParseIni(ReadFileBytes(root_ + "kelvo.ini"));
  for (IniSection& s : ini) {
    if (!SameText(s.Name, "General")) continue;
    std::vector<std::string> kept;
    for (const std::string& l : s.Lines)
      if (!IsProcessSwitch(l)) kept.push_back(l);
    while (!kept.empty() && kept.back().empty()) kept.pop_back();
    // With the old switches dropped above, each process gets exactly one explicit line. Names in
    // `on` must match the table's spelling exactly, case included; others switch nothing on.
    for (const TProcessEntry& p : kProcesses) {
      bool enabled = false;
      for (const std::string& name : on) enabled |= name == p.Name;
      kept.push_back(std::string(p.Name) + (enabled ? "=true" : "=false"));
    }
    kept.push_back("");
    s.Lines = kept;
  }
  WriteFileBytes(root_ + "kelvo.ini", IniText(ini));
}

void KelvoSystem::SetSection(const std::string& name, const std::vector<std::string>& lines) {
  std::vector<IniSection> ini = ParseIni(ReadFileBytes(root_ + "kelvo.ini"));
  // The given lines replace the section's whole body, so callers pass every line they want to
  // keep.
  std::vector<std::string> body = lines;
  body.push_back("");
  bool found = false;
  for (IniSection& s : ini) {
    if (SameText(s.Name, name)) {
      s.Lines = body;
      found = true;
    }
  }
  if (!found) ini.push_back({name, body});
  WriteFileBytes(root_ + "kelvo.ini", IniText(ini));
}

KelvoRun KelvoSystem::Run() {
  std::string log_name = cfg_.LogsPath.Str() + "kelvo.log";
  // The size before the run marks where its own lines begin: from 500 to 800 bytes, the last 300
  // are returned; at 200 afterwards, the whole file is.
  size_t before = ReadFileBytes(log_name).size();
  KelvoRun r;
  // Bounded in time, as every program of the network is.
  r.status = RunShell("cd '" + root_ + "' && env -u pelmarbbs timeout 300 '" + BinDir() +
                          "kelvo' kelvo.ini -NOSCREEN </dev/null",
                      &r.output);
  std::string log = ReadFileBytes(log_name);
  // A log rolled over in the run starts anew.
  r.log = log.size() >= before ? log.substr(before) : log;
  return r;
}

std::vector<ReadMsg> KelvoSystem::Messages(const std::string& file_name) const {
  return ReadJamBase(MsgsPath() + file_name);
}

TMsgBaseRec KelvoSystem::MsgBase(const std::string& tag) {
  // The lookup's result is not passed on, so a caller must tell a miss from the record, which
  // starts out zeroed.
  TMsgBaseRec base{};
  FindMsgBaseByTag(tag, base);
  return base;
}

TFileBaseRec KelvoSystem::FileBase(const std::string& tag) {
  TFileBaseRec base{};
  FindFileBaseByTag(tag, base);
  return base;
}

std::vector<TFileListRec> KelvoSystem::Listing(const TFileBaseRec& base) {
  std::vector<TFileListRec> entries;
  ReadAllRecords(FileBaseListName(base, ".dir"), &entries);
  return entries;
}

// entry must come from the Listing of the same base, as its DescPtr and DescLines are applied to
// that base's .des file.
std::vector<std::string> KelvoSystem::Desc(const TFileBaseRec& base, const TFileListRec& entry) {
  std::vector<std::string> lines;
  ReadDescLines(FileBaseListName(base, ".des"), entry.DescPtr, entry.DescLines, &lines);
  return lines;
}

std::vector<TEchoNodeRec> KelvoSystem::Nodes() {
  std::vector<TEchoNodeRec> nodes;
  ReadAllRecords(cfg_.DataPath.Str() + kEchoNodesFile, &nodes);
  return nodes;
}

void KelvoSystem::SetNodes(const std::vector<TEchoNodeRec>& nodes) {
  WriteNodeFile(cfg_.DataPath.Str() + kEchoNodesFile, nodes);
}

}  // namespace kelvo::test
