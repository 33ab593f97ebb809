// Archives built byte by byte for the archivers that Debian can only
// unpack (lhasa, unrar-free): stored members with a fixed DOS time stamp
// (1 January 2025, midnight).
#ifndef KELVO_TESTS_SUPPORT_ARCHIVE_BYTES_H_
#define KELVO_TESTS_SUPPORT_ARCHIVE_BYTES_H_

#include <string>
#include <utility>
#include <vector>

namespace kelvo::test {

// Name and bytes of each member, in order.
using Members = std::vector<std::pair<std::string, std::string>>;

std::string MakeLzh(const Members& members);
std::string MakeRar(const Members& members);

}  // namespace kelvo::test

#endif  // KELVO_TESTS_SUPPORT_ARCHIVE_BYTES_H_
