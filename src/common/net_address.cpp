#include "common/net_address.h"

#include "common/strings.h"

namespace kelvo {

namespace {

const TNetAddress* aka_table = nullptr;

// One part of an address text: a number with blanks around it ignored; a
// text that is no number reads as 0. False when the number does not fit a
// word, however many digits it has.
bool PartValue(std::string_view part, uint16_t* value) {
  std::string digits = StripBoth(part, ' ');
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.erase(0, 1);
  bool number = !digits.empty();
  for (char c : digits) number = number && c >= '0' && c <= '9';
  if (!number) {
    *value = 0;
    return true;
  }
  if (StripLeft(digits, '0').size() > 5) return false;
  int64_t v = StrToInt(part);
  if (v < 0 || v > 65535) return false;
  *value = static_cast<uint16_t>(v);
  return true;
}

}  // namespace

std::string AddrToStr(const TNetAddress& addr) {
  std::string s = NodeAddrToStr(addr);
  if (addr.Point != 0) s += "." + IntToStr(addr.Point);
  return s;
}

std::string NodeAddrToStr(const TNetAddress& addr) {
  return IntToStr(addr.Zone) + ":" + IntToStr(addr.Net) + "/" + IntToStr(addr.Node);
}

bool StrToAddr(std::string_view text, TNetAddress& addr) {
  // The domain goes first, so that a "." or "/" inside it is not taken for
  // a separator of the address.
  text = text.substr(0, text.find('@'));
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash < colon) return false;
  size_t dot = text.find('.', slash + 1);

  TNetAddress a;
  std::string_view node = text.substr(slash + 1, dot == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : dot - slash - 1);
  if (!PartValue(text.substr(0, colon), &a.Zone) ||
      !PartValue(text.substr(colon + 1, slash - colon - 1), &a.Net) ||
      !PartValue(node, &a.Node)) {
    return false;
  }
  if (dot != std::string_view::npos && !PartValue(text.substr(dot + 1), &a.Point)) return false;
  addr = a;
  return true;
}

void SetAkaTable(const TNetAddress* table) { aka_table = table; }

int FindAKA(uint16_t zone, uint16_t net, uint16_t node, uint16_t point) {
  return FindAKA(TNetAddress{zone, net, node, point});
}

int FindAKA(const TNetAddress& addr) {
  if (aka_table == nullptr) return -1;
  for (int i = 1; i <= kMaxAkas; ++i) {
    const TNetAddress& aka = aka_table[i - 1];
    // An unused slot is all zero; an address left empty is not ours.
    if (!aka.IsZero() && aka == addr) return i;
  }
  return -1;
}

}  // namespace kelvo
