// The sample tree's two FTN nodes: an uplink that feeds every echo and
// takes the routed netmail, and a downlink point system fed by us, with
// packet, AreaFix and TIC passwords and a file box.
#include "commands.h"
#include "common/paths.h"
#include "data/data_files.h"
#include "data/echo_node.h"
#include "data/record_file.h"
#include "init_data.h"

namespace kelvo::data_tool {

bool InitEchoNodes(InitContext& ctx) {
  UseTreeConfig(ctx);
  TEchoNodeRec up{};
  up.Index = kUplinkIndex;
  up.Active = 1;
  up.Address = {2, 5020, 1, 0};
  up.Domain = "fidonet";
  up.ArcType = "ZIP";
  up.Flavour = nfNormal;
  up.MaxPktKB = 256;
  up.MaxArcKB = 1024;
  // Netmail for anywhere but our own downlink goes out through the uplink.
  up.RouteMasks = "2:*!2:5020/1234 1:* 3:* 4:* 5:* 6:*";
  up.FixPassword = "UPFIX";
  up.PktPassword = "UPPKT";
  up.TicPassword = "UPTIC";
  up.LastBundleDay = 0;
  up.LastBundleSeq = '0';

  TEchoNodeRec down{};
  down.Index = kDownlinkIndex;
  down.Active = 1;
  down.Address = {2, 5020, 1234, 0};
  down.Domain = "fidonet";
  down.ArcType = "7Z";
  down.Flavour = nfHold;
  down.RouteMasks = "2:5020/1234.*";
  down.FixPassword = "DOWNFIX";
  down.PktPassword = "DOWNPKT";
  down.TicPassword = "DOWNTIC";
  down.LastBundleSeq = '0';
  // The field holds 60 characters: a tree too deep for it gives the
  // downlink no file box rather than no tree.
  std::string box = ctx.Root + "filebox/2.5020.1234/";
  if (box.size() <= down.FileBox.Capacity()) {
    if (!MakePath(box)) {
      Err("kelvo-data init: cannot create " + box + "\n");
      return false;
    }
    down.FileBox = box;
    down.UseFileBox = 1;
  } else {
    Err("kelvo-data init: " + box + " is longer than 60 characters; the downlink gets no file box\n");
  }

  std::string name = DataFileName(kEchoNodesFile);
  if (!AppendRecord(name, &up, sizeof up) || !AppendRecord(name, &down, sizeof down)) {
    Err("kelvo-data init: cannot write " + name + "\n");
    return false;
  }
  return true;
}

}  // namespace kelvo::data_tool
