/*
 * Looks for held mail and moves files under names meant to be free. MoveToFreeName gets its name
 * from FreePacketBase, while SendRawPacket uses the target its caller chose. Directory and name
 * are joined as they stand, so dir must end with its separator.
 */
#include "echomail/outbound_files.h"

#include "common/paths.h"
#include "common/strings.h"
#include "echomail/flow_file.h"
#include "runner/globals.h"
#include "runner/status.h"

namespace kelvo {
namespace {

bool IsHex8(const std::string& s) {
  return s.size() == 8 && s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

}  // namespace

bool HasHeldMail() {
  for (const DirEntry& e : ListDirectory(HeldMailPath()))
    if (e.is_regular && !e.hidden) return true;
  return false;
}

std::string FreePacketBase(const std::string& dir, const std::string& base,
                           const std::string& ext) {
  std::string suffix = ext.empty() ? "" : "." + ext;
  if (!FileExist(dir + base + suffix) && !DirExists(dir + base + suffix)) return base;
  if (!IsHex8(base)) return StripExt(JustFile(FreeFileName(dir, base, ext)));
  // Counts up in 32 bits: 12345678 is followed by 12345679, and ffffffff wraps to 00000000. After
  // 100000 taken names FreeFileName picks one instead.
  uint32_t n = static_cast<uint32_t>(HexToInt(base));
  for (int i = 0; i < 100000; ++i) {
    std::string candidate = IntToHex(++n, 8);
    if (!FileExist(dir + candidate + suffix) && !DirExists(dir + candidate + suffix)) return candidate;
  }
  return StripExt(JustFile(FreeFileName(dir, base, ext)));
}

std::string MoveToFreeName(const std::string& file, const std::string& dir) {
  std::string ext = JustExt(file);
  std::string base = FreePacketBase(dir, StripExt(JustFile(file)), ext);
  std::string target = dir + base + (ext.empty() ? "" : "." + ext);
  if (!MakePath(dir) || !MoveFile(file, target)) return "";
  return target;
}

bool SendRawPacket(const std::string& packet, const std::string& target,
                   const std::string& flow) {
  // When the listing fails nothing has moved yet, so the packet is still under its old name.
  if (!AddToFlowFile(flow, target)) {
    WriteLog(1, '!', "  Cannot list " + target + " in " + flow);
    return false;
  }
  if (!MoveFile(packet, target)) {
    WriteLog(1, '!', "  Cannot move " + packet + " to " + target);
    return false;
  }
  return true;
}

}  // namespace kelvo
