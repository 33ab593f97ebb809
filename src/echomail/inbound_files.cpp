/*
 * Lists a directory in time order and classifies what is in it, by extension for the kind of file
 * and by leading bytes for the kind of archive. The functions share no state.
 */
#include "echomail/inbound_files.h"

#include <algorithm>
#include <cstring>

#include "common/dates.h"
#include "common/file_access.h"
#include "common/paths.h"
#include "common/strings.h"

namespace kelvo {

std::vector<std::string> InboundFiles(const std::string& dir, bool packets_only) {
  std::vector<DirEntry> entries;
  std::vector<std::string> texts;
  // A directory that cannot be listed looks the same to the caller as an empty one.
  if (CurrentEnv()->ListDir(dir, &entries) != kIoOk) return {};
  for (const DirEntry& e : entries) {
    if (e.is_dir || !e.is_regular) continue;
    if (packets_only && !SameText(JustExt(e.name), "pkt")) continue;
    // The stamp has a fixed width, largest unit first, so string order is time order and files of
    // the same second sort by name.
    texts.push_back(FormatDate(FileTimeToDateTime(e.mtime), "YYYYMMDDHHIISS") + " " + e.name);
  }
  std::sort(texts.begin(), texts.end());
  std::vector<std::string> names;
  names.reserve(texts.size());
  // The name is everything after the stamp and its blank, blanks and all.
  for (const std::string& t : texts) names.push_back(t.substr(t.find(' ') + 1));
  return names;
}

TInboundKind InboundKind(const std::string& name) {
  // Two characters decide: "pkt" gives "PK", "mo3" gives "MO" and so a bundle.
  std::string kind = UpperCase(Copy(JustExt(name), 1, 2));
  if (kind == "PK") return ikPacket;
  for (const char* day : {"SU", "MO", "TU", "WE", "TH", "FR", "SA"})
    if (kind == day) return ikBundle;
  return ikUnknown;
}

char ArchiveSignature(const std::string& file) {
  if (file.empty()) return '?';
  TSharedFile f(file);
  if (!ResetShared(f, 1, kShareReadOnly)) return '?';
  // Each test below checks got first, so a short file is never matched on bytes that were not
  // read.
  unsigned char b[5] = {0, 0, 0, 0, 0};
  size_t got = 0;
  BlockReadShared(f, b, sizeof b, &got);
  f.Close();
  if (got >= 3 && std::memcmp(b, "Rar", 3) == 0) return 'R';
  if (got >= 2 && std::memcmp(b, "PK", 2) == 0) return 'Z';
  // This mark starts at the third byte, hence the five bytes read.
  if (got >= 5 && (std::memcmp(b + 2, "-lh", 3) == 0 || std::memcmp(b + 2, "-lz", 3) == 0))
    return 'L';
  if (got >= 2 && b[0] == 0x60 && b[1] == 0xEA) return 'A';
  return '?';
}

std::string SignatureArcType(char signature) {
  switch (signature) {
    case 'R': return "RAR";
    case 'Z': return "ZIP";
    case 'L': return "LZH";
    case 'A': return "ARJ";
    default: return "";
  }
}

}  // namespace kelvo
