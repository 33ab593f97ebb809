// A ".lnk" link file: the node indexes linked to a base, in file order.
#include "commands.h"
#include "dump_format.h"
#include "dumpers.h"

namespace kelvo::data_tool {

int DumpLinks(const std::string& name) {
  std::vector<int32_t> links;
  size_t trailing = 0;
  if (!ReadDumpRecords(name, &links, &trailing)) return 1;
  std::string out = FileHeading(name, links.size(), sizeof(int32_t));
  for (size_t i = 0; i < links.size(); ++i) {
    Line(out, "Node[" + std::to_string(i + 1) + "]", Show(links[i]));
  }
  Out(out);
  return FinishDump(name, trailing, sizeof(int32_t));
}

}  // namespace kelvo::data_tool
