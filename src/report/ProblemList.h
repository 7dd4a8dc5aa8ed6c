// The problems of one template load or one preparation, for the engine's one message.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quenlap::report {

// Keeps what a person can read in one message box however many problems a template makes: a
// repeated problem is counted, not kept again; only the first kMaxShown different ones are kept;
// quoted data is cut. A hostile template once made 216 MB of message text this way.
class ProblemList {
 public:
  static constexpr std::size_t kMaxShown = 20;
  static constexpr std::size_t kMaxQuoted = 100;   // characters of data between quotes
  static constexpr std::size_t kMaxLength = 1000;  // characters of one problem

  void push_back(std::string problem);
  bool empty() const { return total_ == 0; }
  // Problems added, repeats included.
  std::size_t size() const { return total_; }

  // One problem a line, a repeated one with "(N times)", then "and N more." for the rest.
  std::string Message() const;

 private:
  struct Entry {
    std::string text;
    std::size_t count;
  };
  std::vector<Entry> shown_;
  std::size_t total_ = 0;
  std::size_t more_ = 0;  // problems past the shown ones
};

}  // namespace quenlap::report
