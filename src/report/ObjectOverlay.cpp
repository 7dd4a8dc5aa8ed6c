#include "report/ObjectOverlay.h"

#include "rtl/StrUtils.h"

namespace quenlap::report {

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
  if (views_.empty()) return view;
  const auto it = views_.find(&view);
  return it == views_.end() ? view : it->second;
}

View& ObjectOverlay::Edit(const View& view) {
  return views_.try_emplace(&view, view).first->second;
}

BandState ObjectOverlay::Read(const Band& band) const {
  if (!bands_.empty()) {
    if (const auto it = bands_.find(&band); it != bands_.end()) return it->second;
  }
  return {band.visible, band.height, band.rowCount, band.dataSetName};
}

BandState& ObjectOverlay::Edit(const Band& band) {
  return bands_
      .try_emplace(&band, BandState{band.visible, band.height, band.rowCount, band.dataSetName})
      .first->second;
}

bool ObjectOverlay::Visible(const Subreport& subreport) const {
  if (subreports_.empty()) return subreport.visible;
  const auto it = subreports_.find(&subreport);
  return it == subreports_.end() ? subreport.visible : it->second;
}

void ObjectOverlay::SetVisible(const Subreport& subreport, bool visible) {
  subreports_[&subreport] = visible;
}

}  // namespace quenlap::report
