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
  bool Visible(const Subreport& subreport) const;
  void SetVisible(const Subreport& subreport, bool visible);

 private:
  const Report& report_;
  // By the template's object; most preparations change nothing, and an empty map costs nothing.
  std::unordered_map<const View*, View> views_;
  std::unordered_map<const Band*, BandState> bands_;
  std::unordered_map<const Subreport*, bool> subreports_;
};

}  // namespace quenlap::report
