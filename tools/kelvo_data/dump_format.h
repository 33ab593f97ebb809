// What every dumper of "kelvo-data dump" shares: reading a file of
// fixed-size records whole, and printing one field per line under the name
// the code gives it ("  Name = value"). Strings are shown in quotes with
// bytes outside printable ASCII as \xNN; unused ranges as "all zero" or
// their bytes in hex.
#ifndef KELVO_TOOLS_KELVO_DATA_DUMP_FORMAT_H_
#define KELVO_TOOLS_KELVO_DATA_DUMP_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "commands.h"
#include "common/pstring.h"
#include "common/net_address.h"

namespace kelvo::data_tool {

// The whole file; false with a message on standard error when it cannot be
// read.
bool ReadWholeFile(const std::string& name, std::string* bytes);

// The records of a file of rec_size-byte records. false (message given)
// when it cannot be read. *trailing is the number of bytes after the last
// whole record.
template <typename Rec>
bool ReadDumpRecords(const std::string& name, std::vector<Rec>* recs, size_t* trailing) {
  std::string bytes;
  if (!ReadWholeFile(name, &bytes)) return false;
  recs->resize(bytes.size() / sizeof(Rec));
  if (!recs->empty()) std::memcpy(recs->data(), bytes.data(), recs->size() * sizeof(Rec));
  *trailing = bytes.size() % sizeof(Rec);
  return true;
}

// The heading of a record file and of each record.
std::string FileHeading(const std::string& name, size_t count, size_t rec_size);
std::string RecordHeading(size_t position, size_t rec_size);
// The closing of a dump: 0, or 1 with an error on standard error when the
// file ends in a partial record.
int FinishDump(const std::string& name, size_t trailing, size_t rec_size);

std::string Quoted(const std::string& s);
std::string ShowBytes(const uint8_t* data, size_t size);
std::string ShowPackedTime(uint32_t packed);

template <size_t N>
std::string Show(const PStr<N>& s) {
  std::string text = Quoted(s.Str());
  if (s.Len > N) text += " (length byte " + std::to_string(s.Len) + ")";
  return text;
}
template <size_t N>
std::string Show(const uint8_t (&a)[N]) {
  return ShowBytes(a, N);
}
inline std::string Show(const TNetAddress& a) { return AddrToStr(a); }
inline std::string Show(char c) { return Quoted(std::string(1, c)); }
template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
std::string Show(T n) {
  return std::to_string(+n);
}

inline void Line(std::string& out, const std::string& name, const std::string& value) {
  out += "  " + name + " = " + value + "\n";
}

// Prints a file of Rec records, fields(out, record) adding each record's
// lines; the exit status of the dump.
template <typename Rec, typename Fields>
int DumpRecordFile(const std::string& name, Fields fields) {
  std::vector<Rec> recs;
  size_t trailing = 0;
  if (!ReadDumpRecords(name, &recs, &trailing)) return 1;
  std::string out = FileHeading(name, recs.size(), sizeof(Rec));
  for (size_t i = 0; i < recs.size(); ++i) {
    out += RecordHeading(i, sizeof(Rec));
    fields(out, recs[i]);
  }
  Out(out);
  return FinishDump(name, trailing, sizeof(Rec));
}

}  // namespace kelvo::data_tool

// One field of rec, under its name in the code.
#define DUMP_FIELD(out, rec, field) ::kelvo::data_tool::Line(out, #field, ::kelvo::data_tool::Show((rec).field))
// A DOS packed date and time field, with its reading.
#define DUMP_TIME(out, rec, field) \
  ::kelvo::data_tool::Line(out, #field, ::kelvo::data_tool::ShowPackedTime((rec).field))

#endif  // KELVO_TOOLS_KELVO_DATA_DUMP_FORMAT_H_
