// The main form: its components, the label job (FormCreate) and the report's event handlers.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/Application.h"
#include "json/Record.h"
#include "memtable/MemTable.h"
#include "print/PrintUi.h"
#include "render/Text.h"
#include "report/DataSet.h"
#include "report/Engine.h"
#include "rtl/SysUtils.h"
#include "uri/Uri.h"

namespace quenlap {

// Unit-level texts: set from the launch link, read by the label server exchange.
extern std::string LabelId;
extern std::string ServerHost;
extern std::string ServerPort;
extern std::string TemplateDocument;

// The values a launch link such as lbl://srv:81/123/label.fr3?userid=jdoe&copies=2 gives.
struct LaunchLink {
  std::string ServerHost;
  std::string ServerPort;
  std::string TemplateDocument;
  std::string LabelId;
  std::string userid;
  std::string CopiesText = "1";
};

// Never fails: any text, the empty one included, yields values; a later step rejects what it
// cannot use.
uri::UriParts SplitLaunchLink(std::string_view link);
LaunchLink ReadLaunchLink(const uri::UriParts& parts);
LaunchLink ReadLaunchLink(std::string_view link);

// The study date (YYYY-MM-DD, anything may follow) as a day: day, month and year taken by
// position and converted in that order, so the first bad piece is the one reported.
rtl::TDateTime StudyDateToDate(std::string_view text);

class TForm1 {
 public:
  enum class Creation {
    RunJob,          // as the program starts: creating the form runs the whole label job
    ComponentsOnly,  // for tools that run single steps of the job
  };

  // A failure of the job leaves the constructor as an exception carrying the message to show.
  // The print dialog and the sending of pages go through `printUi`.
  TForm1(app::Application& application, print::PrintUi& printUi,
         Creation creation = Creation::RunJob);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  void FormCreate(TForm1* Sender);

  // The job's steps from loading the template to the second preparation, shared with the tools
  // that preview its label so the preview is the label that prints: load the template, fetch and
  // read the record, check the names, fill the table, attach FR1, set the copies, prepare twice.
  // Returns whether the template loaded.
  [[nodiscard]] bool PrepareLabel(std::string_view templateBytes,
                                  const std::function<std::string()>& fetchRecordBody,
                                  const std::string& CopiesText);

  // The job's steps between fetching the record and printing: the patient's names must be there,
  // then the table gets the record as its one row.
  void CheckPatientNames(const json::Record& record);
  void FillLabelRecordTable(const json::Record& record);

  // Whether the last job sent its label to a printer.
  bool Printed() const { return printed_; }

  // The report engine's events, for both reports.
  void frxReport1_OLDGetValue(const std::string& VarName, report::Value& Value);
  void frxReport1_OLDAfterPrintReport(report::Engine& Sender);

  const std::string Caption = "UnitMain";

 private:
  // The engine's message boxes and password prompt, under the application's title.
  class EngineUi final : public report::EngineUi {
   public:
    explicit EngineUi(app::Application& application) : application_(application) {}
    void ShowMessage(const std::string& text) override;
    std::optional<std::string> AskPassword() override;

   private:
    app::Application& application_;
  };
  app::Application& Application;
  print::PrintUi& printUi_;
  bool printed_ = false;
  EngineUi engineUi_{Application};
  render::PangoTextMeasurer textMeasurer_;

 public:
  // A second report, never printed.
  report::Engine frxReport1_OLD;

  // The label record table and its field objects, in the table's field order.
  memtable::MemTable kbmMemTable1;
  memtable::StringField kbmMemTable1pat_lastname{kbmMemTable1, "LNAME", 255};
  memtable::StringField kbmMemTable1pat_firstname{kbmMemTable1, "FNAME", 255};
  memtable::StringField kbmMemTable1age{kbmMemTable1, "AGE", 4};
  memtable::DateTimeField kbmMemTable1DOCDATE{kbmMemTable1, "DOCDATE"};
  memtable::StringField kbmMemTable1usr_lastname{kbmMemTable1, "ID_MEDREF", 255};
  memtable::StringField kbmMemTable1DESCRIPTION{kbmMemTable1, "DESCRIPTION", 255};
  memtable::StringField kbmMemTable1ID_DOCUMENT{kbmMemTable1, "ID_DOCUMENT", 100};
  memtable::StringField kbmMemTable1MEDRECNO{kbmMemTable1, "MEDRECNO", 30};
  memtable::StringField kbmMemTable1MODALIDAD{kbmMemTable1, "MODALIDAD", 100};

  // The report that prints the label, and the table as it sees it.
  report::Engine frxReport1;
  report::DBDataset FR1{"FR1", kbmMemTable1};

  std::string userid;
};

}  // namespace quenlap
