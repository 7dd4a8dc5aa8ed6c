/*
 * Resolves script names to template objects and keeps copy-on-write overrides keyed by each
 * template object's address. Until Edit makes an entry, Read returns the template object itself,
 * or, for bands and pages, a state built from it. Edit copies the template's values on its first
 * call, and later calls return that same entry, so the script's changes accumulate.
 */
#include "report/ObjectOverlay.h"

#include "rtl/StrUtils.h"

namespace quenlap::report {

// Searches page by page in template order: the page's own name, then its direct views, its
// subreports, and then each band with its views and subreports. The first match wins, so a
// duplicated name resolves to the earliest.
ObjectOverlay::Target ObjectOverlay::Find(std::string_view name) const {
  for (const Page& page : report_.pages) {
    if (rtl::SameText(page.name, name)) return {.page = &page, .name = page.name};
    for (const View& view : page.views) {
      if (rtl::SameText(view.name, name)) return {.view = &view, .name = view.name};
    }
    for (const Subreport& sub : page.subreports) {
      if (rtl::SameText(sub.name, name)) return {.subreport = &sub, .name = sub.name};
    }
    for (const Band& band : page.bands) {
      if (rtl::SameText(band.name, name)) return {.band = &band, .name = band.name};
      for (const View& view : band.views) {
        if (rtl::SameText(view.name, name)) return {.view = &view, .name = view.name};
      }
      for (const Subreport& sub : band.subreports) {
        if (rtl::SameText(sub.name, name)) return {.subreport = &sub, .name = sub.name};
      }
    }
  }
  return {};
}

const View& ObjectOverlay::Read(const View& view) const {
  // An empty map skips hashing, which is the usual case when the script changed nothing.
  if (views_.empty()) return view;
  const auto it = views_.find(&view);
  return it == views_.end() ? view : it->second;
}

View& ObjectOverlay::Edit(const View& view) {
  // try_emplace copies only when no entry exists, so an earlier edit is never overwritten by the
  // template's values.
  return views_.try_emplace(&view, view).first->second;
}

namespace {

BandState StateOf(const Band& band) {
  return {band.visible,      band.height,  band.rowCount,  band.dataSetName, band.child,
          band.startNewPage, band.columns, band.columnGap, band.font};
}

}  // namespace

BandState ObjectOverlay::Read(const Band& band) const {
  if (!bands_.empty()) {
    if (const auto it = bands_.find(&band); it != bands_.end()) return it->second;
  }
  return StateOf(band);
}

BandState& ObjectOverlay::Edit(const Band& band) {
  return bands_.try_emplace(&band, StateOf(band)).first->second;
}

const Band* ObjectOverlay::Child(const Page& page, const Band& band) const {
  const auto it = bands_.empty() ? bands_.end() : bands_.find(&band);
  // A child name set by the script wins over the template's. The search below compares names
  // exactly, unlike Find.
  const std::string& name = it == bands_.end() ? band.child : it->second.child;
  if (name.empty()) return nullptr;
  for (const Band& b : page.bands) {
    if (b.name == name) return &b;
  }
  return nullptr;
}

PageState ObjectOverlay::Read(const Page& page) const {
  if (!pages_.empty()) {
    if (const auto it = pages_.find(&page); it != pages_.end()) return it->second;
  }
  return {page.visible, page.paperWidth, page.paperHeight};
}

PageState& ObjectOverlay::Edit(const Page& page) {
  return pages_.try_emplace(&page, PageState{page.visible, page.paperWidth, page.paperHeight})
      .first->second;
}

const Subreport& ObjectOverlay::Read(const Subreport& subreport) const {
  if (subreports_.empty()) return subreport;
  const auto it = subreports_.find(&subreport);
  return it == subreports_.end() ? subreport : it->second;
}

Subreport& ObjectOverlay::Edit(const Subreport& subreport) {
  return subreports_.try_emplace(&subreport, subreport).first->second;
}

}  // namespace quenlap::report
