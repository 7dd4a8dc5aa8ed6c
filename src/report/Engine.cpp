#include "report/Engine.h"

#include <chrono>
#include <cmath>

#include "report/Expressions.h"
#include "report/GlobalVariables.h"
#include "report/Preparation.h"
#include "report/ReportScript.h"
#include "rtl/StrUtils.h"

namespace quenlap::report {

namespace {

// The engine's own names, answered before the program is asked.
enum class SystemName { Date, Time, Page, TotalPages, Line, CopyName, Table, None };

SystemName FindSystemName(std::string_view expression) {
  static const std::pair<std::string_view, SystemName> kNames[] = {
      {"Date", SystemName::Date},
      {"Time", SystemName::Time},
      {"Page", SystemName::Page},
      {"Page#", SystemName::Page},
      {"TotalPages", SystemName::TotalPages},
      {"TotalPages#", SystemName::TotalPages},
      {"Line", SystemName::Line},
      {"Line#", SystemName::Line},
      {"CopyName#", SystemName::CopyName},
      {"TableRow", SystemName::Table},
      {"TableColumn", SystemName::Table},
  };
  for (const auto& [name, kind] : kNames) {
    if (rtl::SameText(expression, name)) return kind;
  }
  return SystemName::None;
}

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
  pages_.clear();
}

bool Engine::LoadFromBytes(std::string_view bytes) {
  Clear();
  const LoadResult result = LoadTemplate(bytes, report_, [this] { return ui_.AskPassword(); });
  // The template's list, each name resolved against the data sets that exist.
  for (const std::string& name : report_.dataSets) {
    DataSetEntry entry{name, nullptr};
    for (DataSet* ds : available_) {
      if (!name.empty() &&
          (rtl::SameText(ds->UserName(), name) || rtl::SameText(ds->Name(), name))) {
        entry.dataSet = ds;
        break;
      }
    }
    dataSets_.push_back(entry);
  }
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

DataSet* Engine::FindDataSet(std::string_view alias) const {
  for (const DataSetEntry& entry : dataSets_) {
    if (entry.dataSet && (rtl::SameText(entry.dataSet->UserName(), alias) ||
                          rtl::SameText(entry.dataSet->Name(), alias))) {
      return entry.dataSet;
    }
  }
  return nullptr;
}

Value Engine::Calc(std::string_view expression) {
  // The angle-bracketed form <DS."F"> that barcodes and scripts use.
  if (expression.size() >= 2 && expression.front() == '<' && expression.back() == '>') {
    expression = expression.substr(1, expression.size() - 2);
  }
  if (const std::size_t pair = expression.find(".\""); pair != std::string_view::npos) {
    const std::string_view alias = expression.substr(0, pair);
    std::string_view field = expression.substr(pair + 2);
    field = field.substr(0, field.find('"'));
    if (DataSet* ds = FindDataSet(alias); ds && !field.empty()) {
      if (auto value = ds->FieldValue(field)) return *value;
      if (run_.problems) {
        run_.problems->push_back("The data set \"" + std::string(alias) + "\" has no field \"" +
                                 std::string(field) + "\".");
      }
      return Value::Number(0);
    }
  }
  switch (FindSystemName(expression)) {
    case SystemName::Date:
      return Value::Date(std::floor(run_.started));
    case SystemName::Time:
      return Value::Date(run_.started - std::floor(run_.started));
    case SystemName::Page:
      return Value::Number(run_.page);
    case SystemName::TotalPages:
      return Value::Text(std::string(kTotalPagesMark));
    case SystemName::Line:
      return Value::Number(run_.line);
    case SystemName::CopyName:
      // While preparing, the copy name is the first copy's: what the variable "CopyName0" holds.
      return frxGlobalVariables().Get("CopyName0").value_or(Value::Text(""));
    case SystemName::Table:
      return Value::Number(0);
    case SystemName::None:
      break;
  }
  Value value;
  if (OnGetValue) OnGetValue(std::string(expression), value);
  return value.IsNull() ? Value::Text("") : value;
}

std::string Engine::CopyName(int copy) const {
  const auto value = frxGlobalVariables().Get("CopyName" + std::to_string(copy));
  return value ? FormatValue(*value, DisplayFormat{}, settings_) : "";
}

void Engine::FireEvent(const std::string& handler, const std::string& sender) {
  if (run_.script && !handler.empty()) run_.script->Fire(handler, sender);
}

bool Engine::PrepareReport() {
  pages_.clear();
  ProblemList problems;
  run_ = RunState{Now(), 0, 0, &problems};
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
  const bool listed = problems.empty();
  // What the script changes in the report's objects lasts for this preparation only.
  std::optional<Report> original =
      listed && !report_.scriptText.empty() ? std::optional(report_) : std::nullopt;
  if (listed) {
    ReportScript script(*this, problems);
    if (script.Compile()) {
      run_.script = &script;
      script.RunMain();
      script.Fire(report_.onStartReport, "Report");
      Preparation preparation(*this, pages_, problems);
      run_.preparation = &preparation;
      preparation.Run();
      run_.script = nullptr;
      run_.preparation = nullptr;
    }
  }
  if (original) report_ = std::move(*original);
  run_.problems = nullptr;
  if (!problems.empty()) ui_.ShowMessage(problems.Message());
  return problems.empty();
}

}  // namespace quenlap::report
