// Echomail node records for the tests' trees: the node a test starts from
// (an active link in domain fidonet) and "echonode.dat" written whole.
#ifndef KELVO_TESTS_SUPPORT_ECHO_NODES_H_
#define KELVO_TESTS_SUPPORT_ECHO_NODES_H_

#include <cstdint>
#include <string>
#include <vector>

#include "data/echo_node.h"

namespace kelvo::test {

// Node index at addr: active, in domain fidonet, of normal flavour and
// with no bundle sent yet; every other field empty.
TEchoNodeRec LinkNode(int32_t index, const TNetAddress& addr);

// The node file holds exactly nodes, in their order.
void WriteNodeFile(const std::string& file, const std::vector<TEchoNodeRec>& nodes);

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_ECHO_NODES_H_
