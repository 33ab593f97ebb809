/*
 * Fills a JAM base with generated messages through TJamBase and copies finished bases from path to
 * path. WriteJamBase creates and opens the base, saves one message in each turn of its loop, then
 * walks the base again to mark deletions before it closes it. The texts and the deletions draw
 * from separate generators, both seeded from shape.Seed, so another DeletedPerMille leaves the
 * messages as they are.
 */
#include "jam_gen.h"

#include <filesystem>

#include "common/dates.h"
#include "inbound_gen.h"
#include "message_gen.h"
#include "msgbase/jam_base.h"
#include "platform/env.h"

namespace kelvo::bench {

bool WriteJamBase(const std::string& path, const TJamShape& shape, const std::string& spill) {
  TJamBase jam;
  jam.SetBasePath(path);
  jam.SetSpillFile(spill);
  if (!jam.CreateBase() || !jam.OpenBase()) return false;
  TMessageGen gen(shape.Seed, 1);
  TBenchRandom rnd(shape.Seed * 31 + 5);
  int64_t now = CurrentEnv()->UnixNow();
  int64_t span = static_cast<int64_t>(shape.SpreadDays) * 86400;
  for (int i = 0; i < shape.Messages; ++i) {
    TGenMessage m = gen.Next(0);
    jam.BeginNewMsg();
    jam.SetMailKind(1);
    jam.SetFromName(m.From);
    jam.SetToName(m.To);
    jam.SetSubject(m.Subject);
    // Oldest first, as a base fills.
    int64_t when = now - span + (shape.Messages > 1 ? span * i / (shape.Messages - 1) : 0);
    // The first message gets now - span and the last gets now. With one message the step is left
    // out, as Messages - 1 would divide by zero.
    jam.SetWritten(UnixToDateTime(static_cast<uint32_t>(when)));
    if (shape.Local) {
      jam.SetLocalFlag(true);
      jam.SetOrigAddr(kSystemAddr);
    } else {
      jam.SetOrigAddr(kUplinkAddr);
      jam.SetDestAddr(kSystemAddr);
    }
    for (const std::string& line : m.Lines) {
      bool seen = line.compare(0, 9, "SEEN-BY: ") == 0;
      bool path_line = line.compare(0, 6, "\x01PATH:") == 0;
      if (shape.Local && (seen || path_line)) continue;
      // The generator writes SEEN-BY without the \x01 that its other kludges carry, so it is added
      // here.
      if (seen) jam.PutKludge("\x01" + line);
      else if (!line.empty() && line[0] == '\x01') jam.PutKludge(line);
      else jam.PutLine(line);
    }
    if (jam.SaveNewMsg(when) != 0) return false;
  }
  if (shape.DeletedPerMille > 0) {
    jam.SeekFromNumber(1);
    while (jam.HasCurrentMsg()) {
      if (rnd.Chance(shape.DeletedPerMille)) {
        if (!jam.LoadCurrentHeader() || !jam.DeleteCurrent()) return false;
      }
      jam.SeekNextMsg();
    }
  }
  jam.CloseBase();
  return true;
}

bool CopyJamBase(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const char* ext : {".jhr", ".jdt", ".jdx", ".jlr", ".xlr"}) {
    // An extension that is not there is skipped, so a base without ".xlr" still copies with
    // success.
    if (!fs::exists(from + ext, ec)) continue;
    fs::copy_file(from + ext, to + ext, fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

}  // namespace kelvo::bench
