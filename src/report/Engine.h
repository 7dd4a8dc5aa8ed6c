// The report engine: holds a template, the data sets it reads and the pages it prepares.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/DataSet.h"
#include "report/Formats.h"
#include "report/Model.h"
#include "report/PreparedPage.h"
#include "report/ProblemList.h"
#include "report/TemplateReader.h"
#include "report/Value.h"
#include "report/script/Interpreter.h"

namespace quenlap::report {

// The person at the printer, as the engine speaks to them.
class EngineUi {
 public:
  virtual ~EngineUi() = default;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual std::optional<std::string> AskPassword() = 0;
};

// Measures text for objects that stretch: the height `text` needs in `view`'s width, insets
// included (a rich text's paragraphs are in `view`). Preparation lays out without stretching
// when there is none.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  virtual double TextHeight(const View& view, const std::string& text) = 0;
  // The width of `text` with a line per paragraph, its insets included.
  virtual double TextWidth(const View& view, const std::string& text) = 0;
};

struct DataSetEntry {
  std::string name;
  DataSet* dataSet = nullptr;  // null: the name matches no data set
};

class Preparation;
class ReportScript;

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

  // The value of one expression, as the value lookup gives it.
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
  std::function<void(const std::string& VarName, Value& value)> OnGetValue;
  std::function<void(Engine& Sender)> OnAfterPrintReport;

 private:
  friend class Preparation;
  friend class ReportScript;
  DataSet* FindDataSet(std::string_view alias) const;
  // Runs the script's handler `handler`, if any, for the object named `sender`.
  void FireEvent(const std::string& handler, const std::string& sender);

  EngineUi& ui_;
  TextMeasurer* measurer_ = nullptr;
  script::Limits scriptLimits_;
  std::vector<DataSet*> available_;
  FormatSettings settings_;
  Report report_;
  std::vector<DataSetEntry> dataSets_;
  std::vector<PreparedPage> pages_;
  // Set while preparing: what the system values read.
  struct RunState {
    double started = 0;
    int page = 0;
    int line = 0;
    ProblemList* problems = nullptr;
    ReportScript* script = nullptr;
    Preparation* preparation = nullptr;  // while pages are made
  } run_;
};

}  // namespace quenlap::report
