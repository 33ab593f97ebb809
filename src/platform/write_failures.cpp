#include "platform/write_failures.h"

namespace kelvo {
namespace {
// One thread: a plain counter will do.
uint64_t g_write_failures = 0;
}  // namespace

void CountWriteFailure() { ++g_write_failures; }

uint64_t WriteFailures() { return g_write_failures; }

}  // namespace kelvo
