// What an operation that may fail did: done, or why not. Its caller must look.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quenlap::rtl {

class [[nodiscard]] Status {
 public:
  static Status Done() { return Status(); }
  static Status Failed(std::string why) {
    Status failed;
    failed.why_ = std::move(why);
    return failed;
  }

  bool Ok() const { return !why_; }
  explicit operator bool() const { return Ok(); }
  // Why it failed; empty when it was done.
  const std::string& Why() const {
    static const std::string kNone;
    return why_ ? *why_ : kNone;
  }

 private:
  std::optional<std::string> why_;
};

}  // namespace quenlap::rtl
