// The template's script bound to one preparation: the script reaches the report's objects by
// name (its changes go to the preparation's overlay), its variables, the engine's members and
// values through the running preparation, and frxGlobalVariables; the preparation runs the main
// block and the event handlers the template names.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/Aggregates.h"
#include "report/DialogForms.h"
#include "report/EngineUi.h"
#include "report/Formats.h"
#include "report/Model.h"
#include "report/ProblemList.h"
#include "report/RunningReport.h"
#include "report/Value.h"
#include "report/script/Interpreter.h"
#include "report/script/Lexer.h"

namespace quenlap::report {

class ReportScript final : public script::ScriptHost {
 public:
  // Problems go into `problems`, the preparation's; `started` is what Now reads.
  ReportScript(const Report& report, const FormatSettings& settings, script::Limits limits,
               EngineUi& ui, ProblemList& problems, double started);
  ~ReportScript() override;
  ReportScript(const ReportScript&) = delete;
  ReportScript& operator=(const ReportScript&) = delete;

  // The preparation the script runs in, null when it has ended: the report's objects, the
  // engine's members and the value lookup are reached through it.
  void Attach(RunningReport* running) { running_ = running; }

  // Reads the template's script. False when it does not compile: the preparation then makes no
  // pages. A template without script, or in a language we do not run, compiles to nothing.
  [[nodiscard]] bool Compile();
  void RunMain();
  // Runs the handler named `handler`, if the script has it, with `sender` as its Sender.
  void Fire(const std::string& handler, const std::string& sender);

  // Whether `condition`, an expression of the script's language (a highlight's condition, a check
  // box's expression), holds for the object `sender`, whose value <Value> reads. nullopt when it
  // does not compile (a problem, told once) or fails (a problem each time).
  [[nodiscard]] std::optional<bool> Condition(const std::string& condition,
                                              const std::string& sender, const Value& value);

  std::optional<script::ScriptValue> Get(const std::string& path,
                                         const script::ScriptValue* index) override;
  bool Set(const std::string& path, const script::ScriptValue* index,
           const script::ScriptValue& value) override;
  std::optional<script::ScriptValue> Call(const std::string& path,
                                          const std::vector<script::ScriptValue>& args) override;
  script::ScriptValue Lookup(const std::string& reference) override;
  void ShowMessage(const std::string& text) override;
  bool Refuses(const std::string& name) override;
  double Now() override;
  bool Declares(const std::string& name) override;
  std::optional<script::ScriptValue> Aggregate(const script::Expr& call) override;

  // An aggregate call written in the script: SUM(<DS."F">, MasterData1), COUNT(MasterData1), and
  // MIN or MAX of two arguments, which gather only when the second names a data band.
  struct AggregateCall {
    const script::Expr* call;
    AggregateKind kind;
    const script::Expr* argument;  // null for COUNT
    std::string band;
    const script::Expr* flags;  // null when not given
  };
  const std::vector<AggregateCall>& AggregateCalls() const { return aggregateCalls_; }
  // The value of `e`, an expression of the script's tree, now; nullopt when it fails (a problem).
  std::optional<Value> Evaluate(const script::Expr& e);

 private:
  // The preparation, for `what` the script uses; a run-time error when there is none.
  RunningReport& Running(const char* what);
  void TakeProblems();
  void AssignPicture(ObjectOverlay& objects, const View& to, const script::ScriptValue& from);

  const Report& report_;
  const FormatSettings& settings_;
  script::Limits limits_;
  EngineUi& ui_;
  ProblemList& problems_;
  double started_;
  RunningReport* running_ = nullptr;
  script::Program program_;
  std::unique_ptr<script::Interpreter> interpreter_;
  // The script's, which the conditions of bands and objects are written in too.
  script::Language language_ = script::Language::Pascal;
  std::vector<std::pair<std::string, script::ScriptValue>> variables_;  // Report.Variables
  std::map<std::string, script::ExprPtr> conditions_;  // parsed; null: does not compile
  const Value* objectValue_ = nullptr;                 // what <Value> reads, while a condition runs
  DialogForms dialogs_;
  std::vector<AggregateCall> aggregateCalls_;
};

}  // namespace quenlap::report
