// Lays a report's bands and objects out on pages, in report units: the stage between the model
// and the renderer.
#pragma once

#include <chrono>
#include <vector>

#include "report/Formats.h"
#include "report/Model.h"
#include "report/PreparedPage.h"
#include "report/ProblemList.h"
#include "report/TextMeasurer.h"
#include "report/ValueLookup.h"

namespace quenlap::report {

class ReportScript;

struct PreparationOptions {
  const FormatSettings& settings;
  double started = 0;  // what Date and Time read, as a day number
  // Past it the preparation stops with a problem, keeping the pages made so far.
  std::chrono::milliseconds timeLimit{std::chrono::seconds(10)};
};

struct PreparedReport {
  std::vector<PreparedPage> pages;
  RunValues last;  // what the system values read when the preparation ended
};

// One run over `report` and the data. The script, when there is one, runs its main block and the
// report's start event first, then its handlers as objects print; what it changes in the report's
// objects lasts for this run only. `measurer` may be null (nothing stretches). Problems go into
// `problems`.
[[nodiscard]] PreparedReport Prepare(const Report& report, const ValueLookup& values,
                                     ReportScript* script, TextMeasurer* measurer,
                                     const PreparationOptions& options, ProblemList& problems);

}  // namespace quenlap::report
