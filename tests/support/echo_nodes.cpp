/*
 * Makes zeroed node records with the fields of a working link filled in, and writes such records
 * to a file.
 */
#include "support/echo_nodes.h"

#include "support/test_env.h"

namespace kelvo::test {

TEchoNodeRec LinkNode(int32_t index, const TNetAddress& addr) {
  TEchoNodeRec n{};
  n.Index = index;
  n.Active = 1;
  n.Address = addr;
  n.Domain = "fidonet";
  n.Flavour = nfNormal;
  n.LastBundleSeq = '0';
  return n;
}

void WriteNodeFile(const std::string& file, const std::vector<TEchoNodeRec>& nodes) {
  std::string bytes;
  // Raw records back to back, with no header or count.
  for (const TEchoNodeRec& n : nodes) bytes.append(reinterpret_cast<const char*>(&n), sizeof n);
  WriteFileBytes(file, bytes);
}

}  // namespace kelvo::test
