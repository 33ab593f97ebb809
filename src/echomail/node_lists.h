// The SEEN-BY and PATH lists of an echomail message: entries net/node in
// decimal (no zone, no point), read from the 2D-shortened form of the lines
// (a bare node number belongs to the net named last) and written back in
// that form in lines of at most 79 characters, each beginning with its net.
#ifndef KELVO_ECHOMAIL_NODE_LISTS_H_
#define KELVO_ECHOMAIL_NODE_LISTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "common/string_list.h"
#include "common/net_address.h"

namespace kelvo {

// The entry of an address: net/node.
std::string NodeEntry(const TNetAddress& addr);

// Adds the entries of one line's text (without its "SEEN-BY: " or "PATH: ")
// to list; unique adds an entry only when the list lacks it. last_net (at
// most 10 characters) carries the net from one word, and one line of the
// same kind, to the next.
void ParseNodeList(TPDKStringList& list, std::string_view text, std::string& last_net, bool unique);
// The same entries appended to entries, all of them (no test for those held).
void AppendNodeEntries(std::vector<std::string>& entries, std::string_view text, std::string& last_net);

// Appends the list to lines as prefix + entries, an entry of the net
// before it on the same line shortened to its node number (each line
// begins with a whole net/node), every line under 80 characters.
void FormatNodeLines(const std::string& prefix, const TPDKStringList& list, TPDKStringList& lines);

// The entries in ascending text order (bytes compared as unsigned, a prefix
// first), each once.
void SortUniqueEntries(std::vector<std::string>& entries);
void FormatNodeLines(std::string_view prefix, const std::vector<std::string>& entries,
                     std::vector<std::string>& lines);

}  // namespace kelvo

#endif  // KELVO_ECHOMAIL_NODE_LISTS_H_
