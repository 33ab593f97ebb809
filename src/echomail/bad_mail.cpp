#include "echomail/bad_mail.h"

#include <cstring>

#include "common/file_access.h"
#include "common/jam_crc.h"
#include "common/paths.h"
#include "common/strings.h"
#include "data/system_config.h"
#include "echomail/pkt_writer.h"

namespace kelvo {
namespace {

// Names tried after the one the identity gives, when others hold them.
constexpr uint32_t kMaxNameTries = 256;

// The packet around the message: from its sender to us with the sender's
// password, dated as the packet it came in, so that the same message always
// makes the same bytes.
std::string BadPacketBytes(const TPKTReader& reader, const std::string& raw) {
  const TPktHeader& in = reader.PktHeader;
  TPktHeader h = MakePktHeader(reader.PktOrig, reader.PktDest, reader.PktPass, {});
  h.Year = in.Year;
  h.Month = in.Month;
  h.Day = in.Day;
  h.Hour = in.Hour;
  h.Minute = in.Minute;
  h.Second = in.Second;
  std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
  bytes += raw;
  // A message cut short by the end of its packet still ends as a message.
  if (raw.empty() || raw.back() != '\0') bytes += '\0';
  bytes.append(2, '\0');
  return bytes;
}

}  // namespace

std::string BadMailPath() { return ParentDir(DirSlash(Config.InboundPath.Str())) + "bad/"; }

TResult ReadRawMessage(const std::string& packet, const TPKTReader& reader, std::string* raw) {
  const int64_t start = reader.MsgBegin;
  const int64_t end = reader.MsgEnd;
  raw->clear();
  TSharedFile f(packet);
  if (end <= start || !ResetShared(f, 1, kShareReadOnly) || !SeekShared(f, start))
    return TResult::Fail(LastFileError, "read", packet);
  raw->resize(static_cast<size_t>(end - start));
  size_t got = 0;
  const bool ok = BlockReadShared(f, raw->data(), raw->size(), &got) && got == raw->size();
  (void)f.Close();  // read only: nothing to write out
  return ok ? TResult() : TResult::Fail(LastFileError, "read", packet);
}

TResult WriteBadPacket(const TPKTReader& reader, const std::string& raw, const std::string& identity,
                       std::string* written) {
  const std::string dir = BadMailPath();
  if (!MakePath(dir)) return TResult::Fail(LastFileError, "create", dir);
  const std::string bytes = BadPacketBytes(reader, raw);
  const uint32_t first = JamCrc(identity);
  for (uint32_t i = 0; i < kMaxNameTries; ++i) {
    *written = dir + IntToHex(first + i, 8) + ".pkt";
    if (FileExist(*written)) {
      std::string there;
      // Written before by a run that stopped: it holds this message already.
      if (ReadFileHead(*written, bytes.size() + 1, &there) && there == bytes) return TResult();
      continue;
    }
    return ReplaceFileBytes(*written, bytes.data(), bytes.size());
  }
  return TResult::Fail(kIoDiskWrite, "find a free name for a message in", dir);
}

}  // namespace kelvo
