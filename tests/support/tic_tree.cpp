/*
 * Builds a BBS tree on disk for the file echo process and gives tests the means to feed it and
 * read back what it did. The constructor fills the global Config and writes the record files; a
 * test then puts data files and TICs into the inbound, calls RunFileToss and looks at the log, the
 * listings and the directories. Config and the AKA table are global, so two trees alive at once
 * would overwrite each other's settings.
 */
#include "support/tic_tree.h"

#include <gtest/gtest.h>


#include "common/jam_crc.h"
#include "common/file_buffer.h"
#include "common/strings.h"
#include "data/archive.h"
#include "data/data_files.h"
#include "data/link_file.h"
#include "data/record_file.h"
#include "data/system_config.h"
#include "common/net_address.h"
#include "platform/env.h"
#include "runner/globals.h"
#include "app/processes.h"

namespace kelvo::test {
namespace {

TNetAddress Addr(const std::string& text) {
  TNetAddress a;
  StrToAddr(text, a);
  return a;
}

void AddArchiver(const std::string& ext, const std::string& unpack) {
  TArchiveRec rec{};
  rec.Active = 1;
  rec.Ext = ext;
  rec.UnpackCmd = unpack;
  EXPECT_TRUE(AppendRecord(ArchiversFileName(), &rec, sizeof rec));
}

}  // namespace

// The paths come first because later steps read them: SetIni puts bad and files into the INI text,
// and MakeBase builds the base's path from files.
TicTree::TicTree() {
  data = bbs.DataDir();
  in = root / "in/";
  bad = root / "bad/";
  files = root / "files/";
  box_a = root / "box_a/";
  box_b = root / "box_b/";
  temp = TempPath;
  outside = root / "outside/";
  for (const std::string& d : {in, bad, box_a, box_b, outside}) MakeDirs(d);
  Config.InboundPath = in;
  Config.InboundUnsecure = root / "unsecure/";
  Config.NetAddress[0] = Addr(kOwn);
  Config.NetDomain[0] = "fidonet";
  Config.MaxDescLines = 20;
  // The table is handed over from the global Config, and the destructor takes it away again with a
  // null pointer.
  SetAkaTable(Config.NetAddress);
  SetIni("");

  AddArchiver("ZIP", "unzip -o -qq -C -j %1 %2 -d %3");
  AddArchiver("TXT", "@TEXTDIZ");
  AddNode(MakeNode(1, kUplink, "SECRET", ""));
  AddNode(MakeNode(2, kDownA, "PWA", box_a));
  AddNode(MakeNode(3, kDownB, "PWB", box_b));
  base = MakeBase(7, "TESTECHO", "testecho");
  // This also makes the files directory, which the loop above leaves out, as the parent of the
  // base's own.
  MakeDirs(base.Path.Str());
  AddBase(base);
  for (int32_t n : {1, 2, 3}) Link(base, n);
}

TicTree::~TicTree() { SetAkaTable(nullptr); }

void TicTree::SetIni(const std::string& lines) {
  // The first line of a key wins: the given lines go before the defaults.
  std::string text = "[General]\r\n[FileToss]\r\n";
  size_t start = 0;
  // Each line is cut at its LF and ended with CR LF; a last line without LF counts too. An empty
  // string adds none, so only the defaults remain.
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    text += lines.substr(start, end - start) + "\r\n";
    start = end + 1;
  }
  text += "bad_dir=" + bad + "\r\ndir_prefix=" + files + "\r\n";
  bbs.SetIni(text);
}

std::string TicTree::Log() { return ReadFileBytes(bbs.LogName()); }

std::string TicTree::RunFileToss() {
  // The log's size before the run marks where the new part begins, so what earlier runs logged is
  // left out.
  size_t before = Log().size();
  FileToss();
  return Log().substr(before);
}

TEchoNodeRec TicTree::MakeNode(int32_t index, const std::string& addr, const std::string& pw,
                               const std::string& box) {
  TEchoNodeRec node{};
  node.Index = index;
  node.Active = 1;
  node.Address = Addr(addr);
  node.Domain = "fidonet";
  node.TicPassword = pw;
  // An empty box turns the filebox off, as for the uplink made in the constructor.
  node.UseFileBox = box.empty() ? 0 : 1;
  node.FileBox = box;
  return node;
}

void TicTree::AddNode(const TEchoNodeRec& node) {
  EXPECT_TRUE(AppendRecord(EchoNodesFileName(), &node, sizeof node));
}

TFileBaseRec TicTree::MakeBase(uint16_t index, const std::string& tag,
                               const std::string& file_name) {
  TFileBaseRec rec{};
  rec.Index = index;
  rec.Name = "|14Test |07echo " + tag;
  rec.FileName = file_name;
  rec.Path = files + file_name + "/";
  rec.NetAddrIndex = 1;
  rec.EchoTag = tag;
  return rec;
}

void TicTree::AddBase(const TFileBaseRec& rec) {
  EXPECT_TRUE(AppendRecord(FileBasesFileName(), &rec, sizeof rec));
}

void TicTree::Link(const TFileBaseRec& rec, int32_t node) { EXPECT_TRUE(AddLink(rec, node)); }

void TicTree::WriteInbound(const std::string& name, const std::string& bytes, int64_t mtime) {
  WriteFileBytes(in + name, bytes);
  // A time of 0 leaves the file with the time it got when written.
  if (mtime) {
    EXPECT_EQ(CurrentEnv()->SetFileTime(in + name, mtime), kIoOk);
  }
}

void TicTree::WriteTic(const std::string& name, const std::string& lines, int64_t mtime) {
  // The lines must come with bare LFs: a CR LF passed in would end up as CR CR LF.
  std::string text = ReplaceAll(lines, "\n", "\r\n");
  WriteInbound(name, text, mtime);
}

void TicTree::WriteNumberedPairs(int n) {
  for (int i = 1; i <= n; ++i) {
    const std::string name = "FILE" + std::to_string(i) + ".TXT";
    // The data file must be written before TicFor reads it for its size and CRC. For i = 2 it is
    // 2000 bytes of 'c' stamped 1600000002, and its TIC is stamped 1600000102.
    WriteInbound(name, std::string(1000 * i, static_cast<char>('a' + i)), 1600000000 + i);
    WriteTic("file" + std::to_string(i) + ".tic",
             TicFor(name, "Desc File number " + std::to_string(i) + "\n"), 1600000100 + i);
  }
}

std::string TicTree::TicFor(const std::string& file, const std::string& extra,
                            const std::string& pw) const {
  std::string bytes = ReadFileBytes(in + file);
  std::string text = "Area TESTECHO\nFile " + file + "\nSize " +
                     IntToStr(static_cast<int64_t>(bytes.size())) + "\nCrc " +
                     Crc32Hex(bytes) + "\nFrom " + kUplink + "\nTo " + kOwn +
                     "\nOrigin " + kUplink + "\nPath " + kUplink +
                     " 1700000000 Mon Nov 14 22:13:20 2023 UTC\nSeenby " + kUplink + "\n";
  // An empty password leaves the Pw line out altogether. The extra lines go last and must bring
  // their own line ends.
  if (!pw.empty()) text += "Pw " + pw + "\n";
  return text + extra;
}

std::vector<TFileListRec> TicTree::Listed(const TFileBaseRec& rec) {
  std::vector<TFileListRec> entries;
  ReadAllRecords(FileBaseListName(rec, ".dir"), &entries);
  return entries;
}

std::vector<std::string> TicTree::Desc(const TFileBaseRec& rec, const TFileListRec& entry) {
  std::vector<std::string> lines;
  ReadDescLines(FileBaseListName(rec, ".des"), entry.DescPtr, entry.DescLines, &lines);
  return lines;
}

std::vector<TFileBaseRec> TicTree::Bases() {
  std::vector<TFileBaseRec> bases;
  ReadAllRecords(FileBasesFileName(), &bases);
  return bases;
}

std::string ZipOf(const TempDir& dir, const std::string& member, const std::string& bytes) {
  std::string work = dir / "zipwork/";
  MakeDirs(work);
  WriteFileBytes(work + member, bytes);
  std::string zip = dir / "made.zip";
  // An old archive is deleted first, since zip would add to it; if zip then fails, the result is
  // empty and not the previous archive. The names stand in single quotes and so must not contain
  // one.
  RunShell("rm -f '" + zip + "' && cd '" + work + "' && zip -q -X '" + zip + "' '" + member +
           "' && rm -f '" + member + "'");
  return ReadFileBytes(zip);
}

std::string Crc32Hex(const std::string& bytes) {
  // The JAM CRC is CRC-32 without the final inversion, so inverting it gives the usual CRC-32 that
  // the TIC's Crc line carries.
  uint32_t crc = ~JamCrc(bytes);
  return UpperCase(IntToHex(crc, 8));
}

}  // namespace kelvo::test
