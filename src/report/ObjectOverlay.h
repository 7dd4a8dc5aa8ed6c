// The report's objects as the template's script changes them during one preparation. An object
// is copied when the script first changes it, and preparation reads every object through here;
// the template's model stays as it was loaded, so no change outlives its preparation.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "report/Model.h"

namespace quenlap::report {

// What the script can change of a band; a data band's rows take effect when it starts printing.
struct BandState {
  bool visible = true;
  double height = 0;
  int rowCount = 0;
  std::string dataSetName;
  std::string child;  // the band printed after this one, by name; empty: none
  bool startNewPage = false;
  int columns = 0;
  double columnGap = 0;
  Font font;  // what its objects with ParentFont take when the script sets it
};

// What the script can change of a page: whether it prints, and its paper.
struct PageState {
  bool visible = true;
  double paperWidth = 0, paperHeight = 0;  // millimetres
};

class ObjectOverlay {
 public:
  explicit ObjectOverlay(const Report& report) : report_(report) {}
  ObjectOverlay(const ObjectOverlay&) = delete;
  ObjectOverlay& operator=(const ObjectOverlay&) = delete;

  // An object of the report by name, without regard to case; at most one pointer is set.
  struct Target {
    const View* view = nullptr;
    const Band* band = nullptr;
    const Page* page = nullptr;
    const Subreport* subreport = nullptr;
    std::string name;  // as the template writes it
    bool Found() const { return view || band || page || subreport; }
  };
  Target Find(std::string_view name) const;

  // The object as it stands now; Edit copies it on the first change.
  const View& Read(const View& view) const;
  View& Edit(const View& view);
  BandState Read(const Band& band) const;
  BandState& Edit(const Band& band);
  bool Visible(const Band& band) const { return Read(band).visible; }
  double Height(const Band& band) const { return Read(band).height; }
  // The band printed after `band`, null when none.
  const Band* Child(const Page& page, const Band& band) const;
  PageState Read(const Page& page) const;
  PageState& Edit(const Page& page);
  const Subreport& Read(const Subreport& subreport) const;
  Subreport& Edit(const Subreport& subreport);
  bool Visible(const Subreport& subreport) const { return Read(subreport).visible; }
  void SetVisible(const Subreport& subreport, bool visible) { Edit(subreport).visible = visible; }

 private:
  const Report& report_;
  // By the template's object; most preparations change nothing, and an empty map costs nothing.
  std::unordered_map<const View*, View> views_;
  std::unordered_map<const Band*, BandState> bands_;
  std::unordered_map<const Subreport*, Subreport> subreports_;
  std::unordered_map<const Page*, PageState> pages_;
};

}  // namespace quenlap::report
