// The BBS trees the benchmarks run on: a Kelvo tree (system configuration,
// message bases, echomail nodes with their link files, an INI file that
// switches on only the process under test) and a crashmail setup with the
// same areas, nodes and links. Both keep every file under their root, on
// the same disk.
#ifndef KELVO_BENCH_BENCH_TREE_H_
#define KELVO_BENCH_BENCH_TREE_H_

#include <string>
#include <vector>

#include "data/system_config.h"

namespace kelvo::bench {

struct TTreeShape {
  int Areas = 50;
  // The node indexes (1 the uplink 2:5020/1, i the downlink 2:5020/i)
  // linked to every area; nodes 1 to 4 are configured, and as many more as
  // the links name.
  std::vector<int> Links = {1, 2, 3};
  uint16_t MaxMsgs = 0;
  uint16_t MaxMsgsAge = 0;
  std::string Process = "ImportEchoMail";
  std::string ExtraIni;  // sections added to kelvo.ini
};

// The system configuration (the global Config) of a tree under root: its
// directories (the inbound root + inbound) and the system's address; the
// caller adds the rest and writes it with WriteConfigFile.
TSystemConfigRec& ResetConfig(const std::string& root, const std::string& inbound);
bool WriteConfigFile(const std::string& root);
// The [General] section of a tree's kelvo.ini that switches on process.
std::string GeneralIni(const std::string& root, const std::string& process);

// Writes the Kelvo tree under root (an absolute directory ending in "/",
// at most 60 characters, as the BBS's path fields are short).
bool WriteKelvoTree(const std::string& root, const TTreeShape& shape);
// The base path (without extension) of area i in a Kelvo tree.
std::string KelvoAreaPath(const std::string& root, int area);
// Empties what a run writes: message bases, outbound, scratch, the dupe
// ring, logs and inbound.
void ResetKelvoTree(const std::string& root);

// Writes crashmail.prefs and the directories under root.
bool WriteCrashmailTree(const std::string& root, const TTreeShape& shape);
void ResetCrashmailTree(const std::string& root);

// Hard links (or copies, across file systems) every file of from into to.
bool LinkFiles(const std::string& from, const std::string& to);
// Every regular file under dir: the count and the bytes.
void CountFiles(const std::string& dir, int* files, int64_t* bytes);
// The sizes of every regular file under the dirs, for the floor.
std::vector<int64_t> FileSizes(const std::vector<std::string>& dirs);

}  // namespace kelvo::bench

#endif  // KELVO_BENCH_BENCH_TREE_H_
