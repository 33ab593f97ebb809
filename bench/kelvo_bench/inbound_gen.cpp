/*
 * Builds one packet at a time: chooses its messages, new from the generator or copied from a pool
 * of earlier ones, feeds them back into the pool, sorts them by area if asked, then writes the
 * file and adds it to the totals.
 */
#include "inbound_gen.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/paths.h"
#include "echomail/pkt_writer.h"
#include "message_gen.h"

namespace kelvo::bench {

bool WriteInbound(const TInboundShape& shape, const std::string& dir, TInboundStats* stats) {
  *stats = TInboundStats{};
  TMessageGen gen(shape.Seed, shape.Areas);
  // A generator of its own, so that drawing duplicates takes nothing from the sequence behind gen.
  TBenchRandom dupe_rnd(shape.Seed ^ 0x5DEECE66Dull);
  std::vector<TGenMessage> sent;  // messages of earlier packets, for copies
  const size_t kKeep = 4096;
  std::vector<TGenMessage> packet;
  std::vector<std::string> lines;
  int made = 0;
  while (made < shape.Messages) {
    packet.clear();
    while (static_cast<int>(packet.size()) < shape.PerPacket && made < shape.Messages) {
      if (!sent.empty() && dupe_rnd.Chance(shape.DupePerMille)) {
        packet.push_back(sent[dupe_rnd.Below(static_cast<uint32_t>(sent.size()))]);
        ++stats->Dupes;
      } else {
        packet.push_back(gen.Next());
      }
      ++made;
    }
    // Filled only once the packet is complete, so a copy never comes from its own packet, and
    // before the sort, so grouping does not change which messages are picked. At 250 per packet
    // the pool fills up during the 17th; from then on each message replaces a random one.
    for (const TGenMessage& m : packet) {
      if (sent.size() < kKeep) sent.push_back(m);
      else sent[dupe_rnd.Below(kKeep)] = m;
    }
    if (shape.Grouped) {
      std::stable_sort(packet.begin(), packet.end(),
                       [](const TGenMessage& a, const TGenMessage& b) { return a.Area < b.Area; });
    }
    char name[32];
    // Fixed-width hex makes name order equal writing order: 10000009.pkt is followed by
    // 1000000a.pkt.
    std::snprintf(name, sizeof name, "%08x.pkt", 0x10000000u + static_cast<unsigned>(stats->Packets));
    TPktWriter w(65536);
    TDateTimeRec now = packet.front().Written;
    if (!w.Create(DirSlash(dir) + name, MakePktHeader(kUplinkAddr, kSystemAddr, kUplinkPassword, now)))
      return false;
    for (const TGenMessage& m : packet) {
      lines.clear();
      lines.push_back("AREA:" + TMessageGen::AreaTag(m.Area));
      lines.insert(lines.end(), m.Lines.begin(), m.Lines.end());
      if (!w.WriteMessage(MakePktMsgHeader(kUplinkAddr, kSystemAddr, 0, m.Written), m.To, m.From,
                          m.Subject, lines))
        return false;
    }
    if (!w.Finish()) return false;
    stats->Bytes += FileSizeOf(DirSlash(dir) + name);
    stats->Messages += static_cast<int>(packet.size());
    ++stats->Packets;
  }
  return true;
}

}  // namespace kelvo::bench
