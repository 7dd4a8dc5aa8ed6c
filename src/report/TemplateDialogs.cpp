// Dialog pages: a label job shows no dialog but the print dialog, so a dialog page prints nothing
// and tells nothing; its controls are kept with what they store, for the script to read.
#include <utility>
#include <vector>

#include "report/TemplateElements.h"

namespace quenlap::report::detail {

namespace {

// More controls than a dialog could show is a damaged or hostile file.
constexpr std::size_t kMaxControls = 2000;

}  // namespace

void ElementReader::ReadDialogPage(const pugi::xml_node& node) {
  // Iterative: nested group boxes and panels must not deepen the stack.
  std::vector<pugi::xml_node> pending{node};
  while (!pending.empty() && report_.dialogControls.size() < kMaxControls) {
    const pugi::xml_node control = pending.back();
    pending.pop_back();
    if (ReadDatabaseComponent(control)) continue;
    DialogControl c;
    c.kind = control.name();
    for (const pugi::xml_attribute& a : control.attributes()) {
      if (std::string_view(a.name()) == "Name") {
        c.name = TextOf(a.value());
      } else {
        c.properties.emplace_back(a.name(), TextOf(a.value()));
      }
    }
    if (!c.name.empty()) report_.dialogControls.push_back(std::move(c));
    for (pugi::xml_node child = control.last_child(); child; child = child.previous_sibling()) {
      if (child.type() == pugi::node_element) pending.push_back(child);
    }
  }
}

}  // namespace quenlap::report::detail
