#include "report/TemplateReader.h"

#include <mutex>
#include <pugixml.hpp>

#include "report/TemplateAttrs.h"
#include "report/TemplateElements.h"

namespace quenlap::report {

namespace {

using namespace detail;

// Past this depth a template holds nothing we read (report, page, band, object, their lists).
constexpr int kMaxDepth = 8;

// Where byte `offset` of the escaped text was in the text before escaping: each "amp;" added
// before it is taken off, and a position inside one is its "&".
std::size_t UnescapedOffset(std::size_t offset, const std::vector<std::size_t>& inserted) {
  std::size_t added = 0;
  for (const std::size_t at : inserted) {
    if (at >= offset) break;
    added += std::min<std::size_t>(4, offset - at);
  }
  return offset - added;
}

// The TfrxReport element and what it holds: designer settings may stand around it.
std::optional<std::string_view> ReportElement(std::string_view bytes) {
  // The element's own tag, not <TfrxReportPage (an inherited template holds pages only).
  constexpr std::string_view kTag = "<TfrxReport";
  std::size_t start = bytes.find(kTag);
  while (start != std::string_view::npos && start + kTag.size() < bytes.size() &&
         std::string_view(" \t\r\n/>").find(bytes[start + kTag.size()]) == std::string_view::npos) {
    start = bytes.find(kTag, start + 1);
  }
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = bytes.rfind("</TfrxReport>");
  if (end == std::string_view::npos || end < start) return bytes.substr(start);
  return bytes.substr(start, end + 13 - start);
}

bool TooDeep(const pugi::xml_node& root) {
  // Walks iteratively: a hostile file must not exhaust the stack.
  std::vector<std::pair<pugi::xml_node, int>> stack{{root, 0}};
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    if (depth > kMaxDepth) return true;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
      if (child.type() == pugi::node_element) stack.emplace_back(child, depth + 1);
    }
  }
  return false;
}

// The template as its bytes give it, before any password is asked for.
LoadResult ReadTemplate(std::string_view bytes, Report& report) {
  LoadResult result;
  const auto element = ReportElement(bytes);
  if (!element) {
    if (bytes.starts_with("\x1F\x8B") || bytes.starts_with("PK")) {
      result.problems.push_back(
          "The template is compressed; only plain XML templates can be read.");
    } else if (bytes.find("<inherited") != std::string_view::npos) {
      result.problems.push_back(
          "The template inherits from another template, which is not supported.");
    } else {
      result.problems.push_back(bytes.empty() ? "The template file is empty."
                                              : "The file is not a report template.");
    }
    return result;
  }

  std::vector<std::size_t> inserted;
  const std::string xml = EscapeStrayAmpersands(*element, inserted);
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  const pugi::xml_node root = doc.child("TfrxReport");
  if (!root) {
    result.problems.push_back(std::string("The file is not a report template: ") +
                              parsed.description() + ".");
    return result;
  }
  if (!parsed) {
    // What was read before the damage still prints.
    // Counted in the file as received, where its author looks.
    const std::size_t byte = static_cast<std::size_t>(element->data() - bytes.data()) +
                             UnescapedOffset(static_cast<std::size_t>(parsed.offset), inserted);
    result.problems.push_back("The template is damaged near byte " + std::to_string(byte) + " (" +
                              parsed.description() + "); what comes after is left out.");
  }
  if (TooDeep(root)) {
    result.problems.push_back(
        "The template nests its objects too deeply; deeper objects are left out.");
  }

  ElementReader reader(report, result);
  reader.ReadReport(root);
  reader.Finish();
  result.loaded = true;
  return result;
}

// Templates read lately, by their bytes: a process loads the same template for every label, and
// reading it is most of loading it. Reading depends on nothing but the bytes.
class RecentTemplates {
 public:
  std::optional<LoadResult> Find(std::string_view bytes, Report& report) {
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.bytes == bytes) {
        report = entry.report;
        return entry.result;
      }
    }
    return std::nullopt;
  }
  void Add(std::string_view bytes, const Report& report, const LoadResult& result) {
    // A template with large pictures would be held twice over.
    if (bytes.size() > kMaxBytes) return;
    const std::lock_guard lock(mutex_);
    if (entries_.size() == kEntries) entries_.erase(entries_.begin());
    entries_.push_back({std::string(bytes), report, result});
  }

 private:
  // The form's two built-in layouts and the label's template.
  static constexpr std::size_t kEntries = 3;
  static constexpr std::size_t kMaxBytes = 1 << 20;
  struct Entry {
    std::string bytes;
    Report report;
    LoadResult result;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace

LoadResult LoadTemplate(std::string_view bytes, Report& report, const PasswordPrompt& askPassword) {
  static RecentTemplates recent;
  report = Report();
  std::optional<LoadResult> found = recent.Find(bytes, report);
  if (!found) {
    found = ReadTemplate(bytes, report);
    recent.Add(bytes, report, *found);
  }
  LoadResult result = std::move(*found);
  if (result.loaded && !report.password.empty()) {
    const std::optional<std::string> given = askPassword ? askPassword() : std::nullopt;
    if (given != report.password) {
      report = Report();
      result.loaded = false;
      result.problems.push_back("The template is protected by a password that was not given.");
    }
  }
  return result;
}

}  // namespace quenlap::report
