// A report engine over a small label record table, as the label job has it, for tests.
#pragma once

#include <string>
#include <vector>

#include "memtable/MemTable.h"
#include "report/DataSet.h"
#include "report/Engine.h"

namespace quenlap::report::test {

class RecordingEngineUi final : public EngineUi {
 public:
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  std::optional<std::string> AskPassword() override {
    ++passwordAsked;
    return password;
  }
  std::vector<std::string> messages;
  std::optional<std::string> password;
  int passwordAsked = 0;
};

// Settings of a desk whose date separator is "-", so tests tell "/" from the separator.
inline FormatSettings TestSettings() {
  FormatSettings fs;
  fs.dateSeparator = U'-';
  fs.shortDateFormat = "dd/mm/yyyy";
  fs.decimalSeparator = ",";
  fs.thousandSeparator = ".";
  return fs;
}

struct EngineFixture {
  EngineFixture() : engine(ui, {&FR1}, TestSettings()) {
    table.Open();
    table.Append();
    FNAME.SetAsString("Jos\xC3\xA9");
    LNAME.SetAsString(
        "N\xC3\xBA\xC3\xB1"
        "ez");
    MEDRECNO.SetAsString("HC-7");
    DOCDATE.SetAsDateTime(45063);  // 17 May 2023
    table.Post();
    engine.OnGetValue = [](const std::string&, Value& value) { value = Value::Text("0000"); };
  }

  // Loads `xml`, lists FR1 as the job does, and prepares, as the label job does.
  void Prepare(const std::string& xml) {
    engine.LoadFromBytes(xml);
    engine.AddDataSet(FR1);
    engine.PrepareReport();
  }

  const PreparedObject& Object(const std::string& name, std::size_t page = 0) const {
    for (const PreparedObject& o : engine.PreparedPages().at(page).objects) {
      if (o.view.name == name) return o;
    }
    throw std::out_of_range("no object " + name);
  }

  memtable::MemTable table;
  memtable::StringField LNAME{table, "LNAME", 255};
  memtable::StringField FNAME{table, "FNAME", 255};
  memtable::DateTimeField DOCDATE{table, "DOCDATE"};
  memtable::StringField MEDRECNO{table, "MEDRECNO", 30};
  DBDataset FR1{"FR1", table};
  RecordingEngineUi ui;
  Engine engine;
};

// A template with one report page of the given attributes holding `content`; `report` adds
// attributes to the report element and `lists` its Datasets, Variables or Styles.
inline std::string Template(const std::string& content,
                            const std::string& page = R"(PaperWidth="50,8" PaperHeight="25,4" )"
                                                      R"(LeftMargin="1" RightMargin="1" )"
                                                      R"(TopMargin="1" BottomMargin="1")",
                            const std::string& report = "", const std::string& lists = "") {
  return R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>)"
         "\n<TfrxReport Version=\"6.9.12\" " +
         report + ">\n" + lists +
         "<TfrxDataPage Name=\"Data\" Height=\"1000\" Left=\"0\" Top=\"0\" Width=\"1000\"/>\n"
         "<TfrxReportPage Name=\"Page1\" " +
         page + ">\n" + content +
         "\n</TfrxReportPage>\n"
         "</TfrxReport>\n";
}

// A text object named `name` holding `text` (attribute-escaped by the caller).
inline std::string Memo(const std::string& name, const std::string& text,
                        const std::string& more = "") {
  return "<TfrxMemoView Name=\"" + name +
         "\" Left=\"10\" Top=\"5\" Width=\"100\" Height=\"20\" Text=\"" + text + "\" " + more +
         "/>";
}

}  // namespace quenlap::report::test
