/*
 * Tests a file name against a mask in one left-to-right pass without backtracking, and tells
 * whether a mask consists of wildcards alone.
 */
#include "filebase/wildcard.h"

#include <string>

#include "common/strings.h"

namespace kelvo {
namespace {

bool Match(std::string_view mask, std::string_view name) {
  while (true) {
    if (name.empty() || mask.empty()) return false;
    if (mask[0] == '*') {
      if (name[0] == '.') return false;
      if (mask.size() == 1) return true;
      if (mask[1] != '.') return false;
      // Without a dot the name stays whole, so "*.*" matches "README"; "a.b.c" is cut to "b.c",
      // which the last "*" accepts.
      size_t dot = name.find('.');
      if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
      mask.remove_prefix(2);
      continue;
    }
    if (mask[0] == '?') {
      if (mask.size() == 1) return true;
    } else if (mask[0] != name[0]) {
      return false;
    } else if (mask.size() == 1) {
      return name.size() == 1;
    }
    mask.remove_prefix(1);
    name.remove_prefix(1);
  }
}

}  // namespace

bool WildcardMatch(std::string_view mask, std::string_view name, bool ignore_case) {
  if (ignore_case) return Match(UpperCase(mask), UpperCase(name));
  return Match(mask, name);
}

bool IsCatchAllMask(std::string_view mask) {
  // An empty mask never enters the loop and so counts as catch-all.
  for (char c : mask) {
    if (c != '*' && c != '?' && c != '.' && c != ' ') return false;
  }
  return true;
}

}  // namespace kelvo
