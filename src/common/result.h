// TResult is what a step on a durable path returns (a JAM write, a listing,
// a packet, a journal, the duplicate ring): success, or the failure's I/O
// code (io_codes.h) with what was being done and the file it was done to.
// It must be looked at ([[nodiscard]]), and it is logged once, by the
// caller that decides what the failure means (Text gives the line); the
// layers below only return it. Success holds a null pointer and nothing
// else, so returning it costs no allocation.
//
//   TResult r = journal.Write(progress);
//   if (!r) WriteLog(1, '!', "  " + r.Text() + "; the packet waits");
#ifndef KELVO_COMMON_RESULT_H_
#define KELVO_COMMON_RESULT_H_

#include <memory>
#include <string>
#include <string_view>

namespace kelvo {

class [[nodiscard]] TResult {
 public:
  TResult() = default;
  TResult(const TResult& other);
  TResult& operator=(const TResult& other);
  TResult(TResult&&) noexcept = default;
  TResult& operator=(TResult&&) noexcept = default;

  // what: a verb ("write", "open", "lock" ...). A code of 0 counts as a
  // disk write error (a step that failed without a code of its own).
  static TResult Fail(int code, std::string_view what, std::string_view file);
  // Success for code 0, else Fail.
  static TResult Of(int code, std::string_view what, std::string_view file) {
    return code == 0 ? TResult() : Fail(code, what, file);
  }

  bool ok() const { return Detail == nullptr; }
  explicit operator bool() const { return ok(); }

  // 0 on success.
  int Code() const;
  const std::string& What() const;
  const std::string& File() const;
  // "Cannot write /bbs/data/echotoss.dat (Disk write error (101))"; empty
  // on success.
  std::string Text() const;

  // The first failure of two steps: r.Also(next) keeps r when it failed.
  TResult& Also(TResult next) {
    if (ok()) *this = std::move(next);
    return *this;
  }

 private:
  struct TDetail {
    int Code;
    std::string What;
    std::string File;
  };
  std::unique_ptr<TDetail> Detail;
};

}  // namespace kelvo

#endif  // KELVO_COMMON_RESULT_H_
