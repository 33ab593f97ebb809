// Filling a top list's template: the template's bytes are copied to the
// output, and its placeholders "@DE" (the list's description), "@NA"nn and
// "@DA"nn (name and value of the user at position nn) are replaced. A byte
// 26 (Ctrl-Z) ends the template; nothing after it is copied.
#ifndef KELVO_REPORTS_TOP_LIST_TEMPLATE_H_
#define KELVO_REPORTS_TOP_LIST_TEMPLATE_H_

#include <cstdint>
#include <functional>
#include <string>

namespace kelvo {

struct TTopListUser {
  std::string Name;
  int64_t Value = 0;
};

struct TTopListFill {
  std::string Desc;      // for "@DE"
  uint8_t NameLen = 30;  // a name is cut or padded on the right to this
  uint8_t DataLen = 10;  // a value is cut or padded on the left to this
  // The user at position 0..99 of the list (an empty one where none is).
  std::function<TTopListUser(int position)> UserAt;
};

// The name and value texts as they stand in the output.
std::string TopListName(const std::string& name, uint8_t len);
std::string TopListValue(int64_t value, uint8_t len);

// Copies template_name to output_name (created anew) filling placeholders.
// Returns 0, or the code of the failed open, read or write.
int FillTopListTemplate(const std::string& template_name, const std::string& output_name,
                        const TTopListFill& fill);

}  // namespace kelvo

#endif  // KELVO_REPORTS_TOP_LIST_TEMPLATE_H_
