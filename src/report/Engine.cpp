#include "report/Engine.h"

#include <chrono>

#include "report/GlobalVariables.h"
#include "report/Preparation.h"
#include "report/ProblemList.h"
#include "report/ReportScript.h"
#include "report/TemplateReader.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

double Now() {
  using namespace std::chrono;
  // Local wall-clock time as a day number, as the person at the printer reads it.
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto day = sys_days(year(local.tm_year + 1900) / (local.tm_mon + 1) / local.tm_mday);
  const double days = (day - sys_days(year(1899) / December / 30)).count();
  return days + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

}  // namespace

Engine::Engine(EngineUi& ui, std::vector<DataSet*> available, FormatSettings settings)
    : ui_(ui), available_(std::move(available)), settings_(std::move(settings)) {}

void Engine::Clear() {
  report_ = Report();
  dataSets_.clear();
  unopened_.clear();
  pages_.clear();
}

bool Engine::LoadFromBytes(std::string_view bytes) {
  Clear();
  const LoadResult result = LoadTemplate(
      bytes, report_, [this] { return ui_.AskPassword(); }, LoadParent);
  // The template's list, each name resolved against the data sets that exist, then against its
  // own database queries and tables: those have no rows, and a band on one prints none.
  for (const DatabaseComponent& c : report_.databaseComponents) {
    unopened_.push_back(
        std::make_unique<UnopenedDataSet>(c.name, c.userName.empty() ? c.name : c.userName));
  }
  auto named = [](const DataSet& ds, const std::string& name) {
    return !name.empty() && (rtl::SameText(ds.UserName(), name) || rtl::SameText(ds.Name(), name));
  };
  for (const std::string& name : report_.dataSets) {
    DataSetEntry entry{name, nullptr};
    for (DataSet* ds : available_) {
      if (named(*ds, name)) {
        entry.dataSet = ds;
        break;
      }
    }
    for (std::size_t i = 0; i < unopened_.size() && !entry.dataSet; ++i) {
      if (named(*unopened_[i], name)) entry.dataSet = unopened_[i].get();
    }
    dataSets_.push_back(entry);
  }
  // Last, for a band that names one the list leaves out.
  for (const auto& ds : unopened_) dataSets_.push_back({ds->UserName(), ds.get()});
  if (!result.problems.empty()) {
    ProblemList problems;
    for (const std::string& p : result.problems) problems.push_back(p);
    ui_.ShowMessage(problems.Message());
  }
  return result.loaded;
}

void Engine::AddDataSet(DataSet& dataSet) {
  dataSets_.push_back({dataSet.UserName(), &dataSet});
}

Value Engine::Calc(std::string_view expression) {
  return ValueLookup(dataSets_, OnGetValue).Calc(expression, lastRun_, nullptr);
}

std::string Engine::CopyName(int copy) const {
  const auto value = frxGlobalVariables().Get("CopyName" + std::to_string(copy));
  return value ? FormatValue(*value, DisplayFormat{}, settings_) : "";
}

bool Engine::PrepareReport() {
  pages_.clear();
  ProblemList problems;
  lastRun_ = RunValues{Now(), 0, 0};
  for (const DataSetEntry& entry : dataSets_) {
    if (!entry.dataSet) {
      problems.push_back(entry.name.empty()
                             ? "The report's data-set list has an entry that names no data set."
                             : "The report's data-set list names \"" + entry.name +
                                   "\", which does not exist.");
    }
  }
  // A list entry without its data set, like a script that does not compile, leaves the
  // preparation without pages: a label must not print with its data missing.
  if (problems.empty()) {
    ReportScript script(report_, settings_, scriptLimits_, ui_, problems, lastRun_.started);
    if (script.Compile()) {
      const PreparationOptions options{settings_, lastRun_.started, PreparationTimeLimit};
      PreparedReport prepared = Prepare(report_, ValueLookup(dataSets_, OnGetValue), &script,
                                        measurer_, options, problems);
      pages_ = std::move(prepared.pages);
      lastRun_ = prepared.last;
    }
  }
  if (!problems.empty()) ui_.ShowMessage(problems.Message());
  return problems.empty();
}

}  // namespace quenlap::report
