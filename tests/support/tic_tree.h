// A small BBS tree for the file echo tests: a BbsTree (configuration, INI
// file, log, scratch directory) with an inbound, a bad directory, one file
// echo base with its link file and three nodes (the uplink that sends, two
// downlinks with fileboxes), and an archiver list with unzip and the text
// DIZ extraction.
#ifndef KELVO_TESTS_SUPPORT_TIC_TREE_H_
#define KELVO_TESTS_SUPPORT_TIC_TREE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/echo_node.h"
#include "data/file_base.h"
#include "data/file_list.h"
#include "support/bbs_tree.h"
#include "support/test_env.h"

namespace kelvo::test {

constexpr const char* kUplink = "2:5020/10";
constexpr const char* kDownA = "2:5020/20";
constexpr const char* kDownB = "2:5020/30";
constexpr const char* kOwn = "2:5020/1";

class TicTree {
 public:
  TicTree();
  ~TicTree();
  TicTree(const TicTree&) = delete;
  TicTree& operator=(const TicTree&) = delete;

  // Rewrites kelvo.ini with a [FileToss] section of these lines (CR LF
  // added) and reopens IniFile.
  void SetIni(const std::string& lines);
  // The log written so far.
  std::string Log();
  // Runs the process with the log open; returns the log it wrote.
  std::string RunFileToss();

  TEchoNodeRec MakeNode(int32_t index, const std::string& addr, const std::string& pw,
                        const std::string& box);
  void AddNode(const TEchoNodeRec& node);
  TFileBaseRec MakeBase(uint16_t index, const std::string& tag, const std::string& file_name);
  void AddBase(const TFileBaseRec& base);
  void Link(const TFileBaseRec& base, int32_t node);

  // A TIC in the inbound (lines joined with CR LF), with a time stamp.
  void WriteTic(const std::string& name, const std::string& lines, int64_t mtime = 0);
  void WriteInbound(const std::string& name, const std::string& bytes, int64_t mtime = 0);
  // Pairs FILE1.TXT .. FILEn.TXT in the inbound (i thousand bytes each,
  // described "File number i"), older than their TICs file1.tic .. filen.tic.
  void WriteNumberedPairs(int n);
  // The usual TIC lines for file (data from the inbound) in AREA TESTECHO.
  std::string TicFor(const std::string& file, const std::string& extra = "",
                     const std::string& pw = "SECRET") const;

  std::vector<TFileListRec> Listed(const TFileBaseRec& base);
  std::vector<std::string> Desc(const TFileBaseRec& base, const TFileListRec& entry);
  std::vector<TFileBaseRec> Bases();

  BbsTree bbs;
  const TempDir& root = bbs.RootDir();
  std::string data, in, bad, files, box_a, box_b, temp, outside;
  TFileBaseRec base{};  // TESTECHO, linked to the uplink and both downlinks
};

// "file.ext" with the bytes, for a ZIP made by the system's zip.
std::string ZipOf(const TempDir& dir, const std::string& member, const std::string& bytes);
std::string Crc32Hex(const std::string& bytes);

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_TIC_TREE_H_
