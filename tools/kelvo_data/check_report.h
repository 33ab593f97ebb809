// TCheckReport is what "kelvo-data check" found: the problems, each with
// the file it concerns and whether --fix can mend it (or did), printed as
// one table.
#ifndef KELVO_TOOLS_KELVO_DATA_CHECK_REPORT_H_
#define KELVO_TOOLS_KELVO_DATA_CHECK_REPORT_H_

#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::data_tool {

enum class TMend {
  kNone,      // nothing can mend it without loss
  kMendable,  // --fix mends it
  kMended,    // --fix mended it
  kFailed,    // --fix tried, and could not
};

struct TFinding {
  std::string File;
  std::string Problem;
  TMend Mend = TMend::kNone;
  std::string Done;  // what --fix did, or why it could not
};

class TCheckReport {
 public:
  void Add(const std::string& file, const std::string& problem, TMend mend = TMend::kNone,
           const std::string& done = "");
  const std::vector<TFinding>& Findings() const { return Items; }
  // Problems that are still there (not mended).
  int Remaining() const;
  // The table, then a summary line; names shown relative to root.
  std::string Table(const std::string& root) const;

 private:
  std::vector<TFinding> Items;
};

// "N bytes: not a whole number of S-byte records", or empty when it is.
std::string RecordSizeProblem(int64_t size, int64_t rec_size, const char* what);
// Up to five numbers of a list and how many more there are: "#3, #7 and 4 more".
std::string NumberList(const std::vector<int64_t>& numbers, const char* prefix = "#");

}  // namespace kelvo::data_tool

#endif  // KELVO_TOOLS_KELVO_DATA_CHECK_REPORT_H_
