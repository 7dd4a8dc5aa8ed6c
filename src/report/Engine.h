// The report engine: holds a template, the data sets it reads and the pages it prepares.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/DataSet.h"
#include "report/EngineUi.h"
#include "report/Formats.h"
#include "report/Model.h"
#include "report/PreparedPage.h"
#include "report/TemplateReader.h"
#include "report/TextMeasurer.h"
#include "report/Value.h"
#include "report/ValueLookup.h"
#include "report/script/Limits.h"

namespace quenlap::report {

class Engine {
 public:
  // `available`: the data sets that exist, against which a template's list is resolved.
  Engine(EngineUi& ui, std::vector<DataSet*> available, FormatSettings settings);

  // Replaces the template, its data-set list and print options with the file's. Problems go to
  // the engine's message; an unreadable file leaves the report empty. Returns whether it loaded.
  bool LoadFromBytes(std::string_view bytes);
  void Clear();

  // Appends an entry for `dataSet`, named by its user name, whether or not the list has one.
  void AddDataSet(DataSet& dataSet);
  const std::vector<DataSetEntry>& DataSets() const { return dataSets_; }

  // A fresh run over the template and the data, discarding the earlier pages. Problems are shown
  // in one engine message after the run. Returns whether it ran without problems.
  bool PrepareReport();
  const std::vector<PreparedPage>& PreparedPages() const { return pages_; }

  // The value of one expression, as the value lookup gives it, with the system values as the
  // last preparation left them.
  Value Calc(std::string_view expression);

  // What [COPYNAME#] prints on copy number `copy` (from 1) of a print job: the text of the
  // global variable "CopyName" followed by the copy's number, or nothing.
  std::string CopyName(int copy) const;

  PrintOptions& Options() { return report_.printOptions; }
  const FormatSettings& Settings() const { return settings_; }

  void SetTextMeasurer(TextMeasurer* measurer) { measurer_ = measurer; }
  // What the template's script may spend in one preparation.
  void SetScriptLimits(script::Limits limits) { scriptLimits_ = limits; }

  // How long one preparation may run; past it the preparation stops with a problem, keeping the
  // pages made so far.
  std::chrono::milliseconds PreparationTimeLimit{std::chrono::seconds(10)};

  // Asked for every expression the engine does not resolve itself.
  GetValueHandler OnGetValue;
  // Asked for an inherited template's parents by file name; without it they are not read.
  ParentLoader LoadParent;
  std::function<void(Engine& Sender)> OnAfterPrintReport;

 private:
  EngineUi& ui_;
  TextMeasurer* measurer_ = nullptr;
  script::Limits scriptLimits_;
  std::vector<DataSet*> available_;
  FormatSettings settings_;
  Report report_;
  std::vector<DataSetEntry> dataSets_;
  // The template's database queries and tables, which dataSets_ may point at.
  std::vector<std::unique_ptr<UnopenedDataSet>> unopened_;
  std::vector<PreparedPage> pages_;
  RunValues lastRun_;
};

}  // namespace quenlap::report
