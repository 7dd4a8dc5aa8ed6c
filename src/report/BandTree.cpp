/*
 * Groups a page's horizontal bands in one pass from top to bottom. Each data band becomes a node
 * that takes the header and group headers seen since the previous data band. Each later footer
 * goes to the innermost open band or group that still has none. WithChildren follows the overlay's
 * child links from a single band.
 */
#include "report/BandTree.h"

#include <algorithm>
#include <utility>

namespace quenlap::report {

BandTree BuildBandTree(const Page& page) {
  std::vector<const Band*> bands;
  for (const Band& band : page.bands) {
    // Vertical bands print inside the bands they cross.
    if (!band.vertical) bands.push_back(&band);
  }
  std::stable_sort(bands.begin(), bands.end(),
                   [](const Band* a, const Band* b) { return a->top < b->top; });

  BandTree tree;
  std::vector<std::size_t> open;  // the data bands whose footers may still follow, outermost first
  const Band* header = nullptr;
  std::vector<const Band*> groups;
  for (const Band* band : bands) {
    if (const int level = DataLevel(band->kind)) {
      while (open.size() >= static_cast<std::size_t>(level)) open.pop_back();
      DataNode node;
      node.band = band;
      // Only the latest Header before a data band is kept; a header or groups with no data band
      // after them are dropped.
      node.header = std::exchange(header, nullptr);
      node.groupHeaders = std::exchange(groups, {});
      node.groupFooters.assign(node.groupHeaders.size(), nullptr);
      const std::size_t index = tree.nodes.size();
      // A detail band with no master above it prints on its own.
      (open.empty() ? tree.roots : tree.nodes[open.back()].details).push_back(index);
      tree.nodes.push_back(std::move(node));
      open.push_back(index);
    } else if (band->kind == BandKind::Header) {
      header = band;
    } else if (band->kind == BandKind::GroupHeader) {
      groups.push_back(band);
    } else if (band->kind == BandKind::Footer || band->kind == BandKind::GroupFooter) {
      // The innermost open band, or group, that has no footer yet takes it.
      const bool group = band->kind == BandKind::GroupFooter;
      // The search runs from the innermost band outward. With M and D open, a first Footer goes to
      // D and the next to M. A group footer fills the innermost group without a footer.
      for (auto it = open.rbegin(); it != open.rend(); ++it) {
        DataNode& node = tree.nodes[*it];
        if (!group && !node.footer) {
          node.footer = band;
          break;
        }
        if (group) {
          auto free = std::find(node.groupFooters.rbegin(), node.groupFooters.rend(), nullptr);
          if (free != node.groupFooters.rend()) {
            *free = band;
            break;
          }
        }
      }
    }
  }
  return tree;
}

std::vector<const Band*> WithChildren(const Page& page, const Band& band,
                                      const ObjectOverlay& overlay) {
  std::vector<const Band*> chain{&band};
  // The loop adds while the chain has at most kMaxChildBands entries, so it holds the band and at
  // most that many children.
  while (chain.size() <= kMaxChildBands) {
    const Band* child = overlay.Child(page, *chain.back());
    if (!child || std::find(chain.begin(), chain.end(), child) != chain.end()) break;
    chain.push_back(child);
  }
  return chain;
}

}  // namespace quenlap::report
