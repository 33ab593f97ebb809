#include "common/text_run.h"

#include <gtest/gtest.h>

#include <string>

namespace kelvo {
namespace {

// Every stop byte at every place of texts longer and shorter than a block,
// against the byte-by-byte rule: NUL, LF and CR stop a run, 141 (a letter
// in CP866) does not.
TEST(TextRunTest, StopsAtTheFirstLineStopByte) {
  for (size_t size : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 79u, 100u}) {
    for (int stop : {0, 10, 13, 141, -1}) {
      for (size_t at = 0; at <= size; ++at) {
        std::string text(size, 'a');
        for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>("a \x01\x8c\x8e\x0b\x0c\xff"[i % 8]);
        if (stop >= 0 && at < size) text[at] = static_cast<char>(stop);
        if (stop >= 0 && at + 5 < size) text[at + 5] = '\r';  // a later one never counts
        const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
        size_t want = 0;
        while (want < size && p[want] != 0 && p[want] != 10 && p[want] != 13) ++want;
        ASSERT_EQ(PlainTextRun(p, size), want) << size << " " << stop << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace kelvo
