/*
 * Builds, copies and words the failure detail behind TResult; a null Detail means success, and
 * each accessor tests for it first.
 */
#include "common/result.h"

#include "platform/io_codes.h"

namespace kelvo {
namespace {
// What and File return references, so success needs a string that outlives the call.
const std::string kNone;
}  // namespace

// The detail is cloned, because a unique_ptr cannot be shared between two results.
TResult::TResult(const TResult& other)
    : Detail(other.Detail ? std::make_unique<TDetail>(*other.Detail) : nullptr) {}

TResult& TResult::operator=(const TResult& other) {
  if (this != &other) Detail = other.Detail ? std::make_unique<TDetail>(*other.Detail) : nullptr;
  return *this;
}

TResult TResult::Fail(int code, std::string_view what, std::string_view file) {
  TResult r;
  r.Detail = std::make_unique<TDetail>(
      TDetail{code == 0 ? kIoDiskWrite : code, std::string(what), std::string(file)});
  return r;
}

int TResult::Code() const { return Detail ? Detail->Code : 0; }
const std::string& TResult::What() const { return Detail ? Detail->What : kNone; }
const std::string& TResult::File() const { return Detail ? Detail->File : kNone; }

std::string TResult::Text() const {
  if (!Detail) return "";
  return "Cannot " + Detail->What + " " + Detail->File + " (" + IoCodeText(Detail->Code) + ")";
}

}  // namespace kelvo
