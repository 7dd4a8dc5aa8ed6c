#include "report/ProblemList.h"

#include <algorithm>
#include <string_view>

#include "rtl/Utf8.h"

namespace quenlap::report {

namespace {

// Each run of text between a pair of double quotes cut to `limit` characters.
std::string CutQuoted(std::string_view text, std::size_t limit) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t open = text.find('"', pos);
    const std::size_t close = open == std::string_view::npos ? open : text.find('"', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open + 1 - pos));
    out += rtl::CutText(text.substr(open + 1, close - open - 1), limit);
    out += '"';
    pos = close + 1;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

}  // namespace

void ProblemList::push_back(std::string problem) {
  ++total_;
  // Names and data come from the template as bytes; a message box shows only valid UTF-8.
  std::string text = rtl::DecodeUtf8(rtl::CutText(CutQuoted(problem, kMaxQuoted), kMaxLength));
  const auto same = std::find_if(shown_.begin(), shown_.end(),
                                 [&](const Entry& entry) { return entry.text == text; });
  if (same != shown_.end()) {
    ++same->count;
  } else if (shown_.size() < kMaxShown) {
    shown_.push_back({std::move(text), 1});
  } else {
    ++more_;
  }
}

std::string ProblemList::Message() const {
  std::string message;
  for (const Entry& entry : shown_) {
    if (!message.empty()) message += '\n';
    message += entry.text;
    if (entry.count > 1) message += " (" + std::to_string(entry.count) + " times)";
  }
  if (more_ > 0) message += "\nand " + std::to_string(more_) + " more.";
  return message;
}

}  // namespace quenlap::report
