// What the template's script reaches of the preparation under way: the engine's cursor, bands
// and pages, the page numbers, the values the report looks up, and the report's objects by name
// with the changes the script made to them. Nothing else of the preparation is in reach.
#pragma once

#include <optional>
#include <string_view>

#include "report/DataSet.h"
#include "report/Model.h"
#include "report/ObjectOverlay.h"
#include "report/Value.h"

namespace quenlap::report {

namespace script {
struct Expr;
}

class RunningReport {
 public:
  // CurY is measured from the top of the page's printable area, as the designer's band
  // positions are. Each of these five throws a script run-time error before pages are made,
  // when no page is being made, or when bands and pages started from handlers nest too deep (a
  // band that shows itself from its own handler).
  virtual double CurY() const = 0;
  virtual void SetCurY(double y) = 0;
  virtual void ShowBand(const Band& band) = 0;
  virtual void NewPage() = 0;
  // The height left for data on the page or subreport box being filled, above its footers.
  virtual double FreeSpace() const = 0;

  // The printable area of the page being made, else of the first page that prints, in units.
  virtual double PageWidth() const = 0;
  virtual double PageHeight() const = 0;

  virtual int PageNo() const = 0;
  virtual int TotalPages() const = 0;  // made so far
  virtual Value Lookup(std::string_view reference) = 0;
  virtual ObjectOverlay& Objects() = 0;
  // A data set of the report's list by name, without regard to case; null when none.
  virtual DataSet* FindDataSet(std::string_view name) const = 0;
  // What the report gathered for the script's aggregate call `call` (the script's own tree),
  // over the rows printed since the band now printing last printed; nullopt when it gathers
  // nothing for that call.
  virtual std::optional<Value> Aggregate(const script::Expr& call) = 0;

 protected:
  ~RunningReport() = default;
};

}  // namespace quenlap::report
