#include "report/TemplateReader.h"

#include <mutex>
#include <pugixml.hpp>

#include <algorithm>
#include <memory>

#include "report/TemplateAttrs.h"
#include "report/TemplateElements.h"
#include "report/TemplateInheritance.h"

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

// The root element and what it holds: designer settings may stand around it. `tag` opens the
// element's own tag, not a longer one such as <TfrxReportPage.
std::optional<std::string_view> RootElement(std::string_view bytes, std::string_view tag,
                                            std::string_view endTag) {
  std::size_t start = bytes.find(tag);
  while (start != std::string_view::npos && start + tag.size() < bytes.size() &&
         std::string_view(" \t\r\n/>").find(bytes[start + tag.size()]) == std::string_view::npos) {
    start = bytes.find(tag, start + 1);
  }
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t end = bytes.rfind(endTag);
  if (end == std::string_view::npos || end < start) return bytes.substr(start);
  return bytes.substr(start, end + endTag.size() - start);
}

// A report's element, or an inherited template's, which the designer roots at <inherited>.
std::optional<std::string_view> ReportElement(std::string_view bytes) {
  if (auto element = RootElement(bytes, "<TfrxReport", "</TfrxReport>")) return element;
  return RootElement(bytes, "<inherited", "</inherited>");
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

// One template file, parsed.
struct Parsed {
  pugi::xml_document doc;
  pugi::xml_node root;
};

// Parses one template file into `out`. Problems go to `problems`, each after `where` (empty for
// the template itself). False when nothing of it can be read.
bool Parse(std::string_view bytes, Parsed& out, const std::string& where,
           std::vector<std::string>& problems) {
  const auto element = ReportElement(bytes);
  if (!element) {
    if (bytes.starts_with("\x1F\x8B") || bytes.starts_with("PK")) {
      problems.push_back(where +
                         "The template is compressed; only plain XML templates can be read.");
    } else {
      problems.push_back(where + (bytes.empty() ? "The template file is empty."
                                                : "The file is not a report template."));
    }
    return false;
  }

  std::vector<std::size_t> inserted;
  const std::string xml = EscapeStrayAmpersands(*element, inserted);
  const pugi::xml_parse_result parsed =
      out.doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  out.root = out.doc.child("TfrxReport");
  if (!out.root) out.root = out.doc.child("inherited");
  if (!out.root) {
    problems.push_back(where + "The file is not a report template: " + parsed.description() + ".");
    return false;
  }
  if (!parsed) {
    // What was read before the damage still prints.
    // Counted in the file as received, where its author looks.
    const std::size_t byte = static_cast<std::size_t>(element->data() - bytes.data()) +
                             UnescapedOffset(static_cast<std::size_t>(parsed.offset), inserted);
    problems.push_back(where + "The template is damaged near byte " + std::to_string(byte) + " (" +
                       parsed.description() + "); what comes after is left out.");
  }
  if (TooDeep(out.root)) {
    problems.push_back(where +
                       "The template nests its objects too deeply; deeper objects are left out.");
  }
  return true;
}

std::string Quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

// Reads the parents of chain.front() into `chain`, nearest first, and their file names into
// `names` (names[i] is chain[i + 1]'s). False, with the problem told, when one cannot be had.
bool LoadParents(std::vector<std::unique_ptr<Parsed>>& chain, std::vector<std::string>& names,
                 const ParentLoader& loadParent, std::vector<std::string>& problems) {
  for (;;) {
    const pugi::xml_node root = chain.back()->root;
    const std::string who =
        names.empty() ? "The template" : "The parent template " + Quoted(names.back());
    const pugi::xml_attribute parentReport = root.attribute("ParentReport");
    const bool report = std::string_view(root.name()) == "TfrxReport";
    // A report element with an empty one inherits from nothing, as it always printed.
    if (!parentReport || (report && parentReport.value()[0] == '\0')) {
      if (report) return true;
      problems.push_back(who + " inherits from another template but does not name it.");
      return false;
    }
    const std::optional<std::string> name = ParentFileName(parentReport.value());
    if (!name) {
      problems.push_back(who + " names " + Quoted(parentReport.value()) +
                         " as its parent template, which is not a file name.");
      return false;
    }
    if (std::find(names.begin(), names.end(), *name) != names.end()) {
      problems.push_back("The template's parent templates inherit in a circle: " + Quoted(*name) +
                         " is its own ancestor.");
      return false;
    }
    if (names.size() == static_cast<std::size_t>(kMaxParents)) {
      problems.push_back("The template has more than " + std::to_string(kMaxParents) +
                         " levels of parent templates; " + Quoted(*name) + " is one too many.");
      return false;
    }
    if (!loadParent) {
      problems.push_back(who + " inherits from " + Quoted(*name) +
                         ", and no parent template can be read here.");
      return false;
    }
    const ParentFile file = loadParent(*name);
    if (!file.bytes) {
      std::string failure = file.failure.empty() ? "it is not there." : file.failure;
      if (!failure.ends_with('.')) failure += '.';
      problems.push_back("The parent template " + Quoted(*name) +
                         " could not be loaded: " + failure);
      return false;
    }
    names.push_back(*name);
    chain.push_back(std::make_unique<Parsed>());
    if (!Parse(*file.bytes, *chain.back(), "In the parent template " + Quoted(*name) + ": ",
               problems)) {
      return false;
    }
  }
}

}  // namespace

std::optional<std::string> ParentFileName(std::string_view parentReport) {
  const std::size_t cut = parentReport.find_last_of("\\/:");
  const std::string_view name =
      cut == std::string_view::npos ? parentReport : parentReport.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  }
  return std::string(name);
}

namespace {

// The template and its parents as their bytes give them, before any password is asked for.
// `inherits`: parents were asked for, so the reading depends on more than these bytes.
LoadResult ReadTemplate(std::string_view bytes, Report& report, const ParentLoader& loadParent,
                        bool& inherits) {
  LoadResult result;
  // The template, then its parents nearest first.
  std::vector<std::unique_ptr<Parsed>> chain;
  chain.push_back(std::make_unique<Parsed>());
  if (!Parse(bytes, *chain.back(), "", result.problems)) return result;
  std::vector<std::string> names;
  const bool complete = LoadParents(chain, names, loadParent, result.problems);
  inherits = !complete || chain.size() > 1;
  if (!complete) return result;
  // The farthest parent with each nearer template's differences applied in turn.
  pugi::xml_node root = chain.back()->root;
  for (std::size_t i = chain.size() - 1; i-- > 0;) {
    ApplyChild(root, chain[i]->root, kMaxDepth, names[i], result.problems);
  }
  root.set_name("TfrxReport");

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

LoadResult LoadTemplate(std::string_view bytes, Report& report, const PasswordPrompt& askPassword,
                        const ParentLoader& loadParent) {
  static RecentTemplates recent;
  report = Report();
  std::optional<LoadResult> found = recent.Find(bytes, report);
  if (!found) {
    bool inherits = false;
    found = ReadTemplate(bytes, report, loadParent, inherits);
    if (!inherits) recent.Add(bytes, report, *found);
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
