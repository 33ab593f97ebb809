/*
 * Converts single text lines to the readable form and back, keeping no state between lines.
 */
#include "packet_text.h"

#include "common/strings.h"

namespace kelvo::data_tool {

std::string KludgeToText(std::string_view line) {
  std::string out;
  if (!line.empty() && line[0] == '\x01') {
    out = "^A";
    line.remove_prefix(1);
  } else if (!line.empty() && line[0] == '.') {
    // The line keeps its own dot, so "." becomes ".." and cannot end the text.
    out = ".";
  }
  out.append(line);
  return out;
}

std::string TextToKludge(std::string_view line) {
  if (line.size() >= 2 && line[0] == '^' && line[1] == 'A') return "\x01" + std::string(line.substr(2));
  // Drops one dot, so "..x" gives ".x"; a lone "." passes unchanged.
  if (line.size() >= 2 && line[0] == '.' && line[1] == '.') return std::string(line.substr(1));
  return std::string(line);
}

}  // namespace kelvo::data_tool
