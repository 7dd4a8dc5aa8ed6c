/*
 * Checks how a JSON label record becomes the single row of the form's memory table, or the exact
 * message that rejects it. Fill follows the job's order: parse the body, run CheckPatientNames,
 * then run FillLabelRecordTable, returning the thrown message or an empty string. Bodies are built
 * from BaseRecord by With, WithFirst and Nested, and each row gets a fresh TForm1. One test
 * repeats number cases under comma-decimal C locales. Another checks the order of the nine fields
 * and that a second fill replaces the row.
 */
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "CLocale.h"
#include "UnitMain.h"

namespace quenlap {
namespace {

using Json = nlohmann::json;

// Holds every member the job reads, all plain ASCII, so a row changes only what it tests.
Json BaseRecord() {
  return {{"pat_firstname", "Jose"},    {"pat_lastname", "Nunez"}, {"age", "45"},
          {"study_date", "2023-05-17"}, {"usr_firstname", "Ana"},  {"usr_lastname", "Gomez"},
          {"proc_desc", "RM RODILLA"},  {"rep_euid", "RM-1"},      {"pat_iuid", "HC-7"},
          {"rep_modality", "MR"}};
}

// The record with some members changed; a member given as nullptr-marker `absent` is removed.
std::string With(std::map<std::string, Json> changes, std::vector<std::string> absent = {}) {
  // Changes are applied before removals, so a name given in both ends up absent. nlohmann::json
  // keeps object members sorted by name, so dump writes them in that order whatever the changes.
  Json record = BaseRecord();
  for (auto& [name, value] : changes) record[name] = value;
  for (const auto& name : absent) record.erase(name);
  return record.dump();
}

// The base record with `member` (raw JSON text: `"name":value`) written first.
std::string WithFirst(const std::string& member) {
  // substr(1) drops the dump's "{", so WithFirst("\"x\":1") gives {"x":1,"age":"45",...}. The base
  // record is never empty, so the comma is always followed by a member.
  return "{" + member + "," + With({}).substr(1);
}

// A value nested `depth` arrays deep.
std::string Nested(std::size_t depth) {
  // Nested(3) is "[[[]]]": `depth` opening brackets, then as many closing ones.
  return std::string(depth, '[') + std::string(depth, ']');
}

// An empty failure means the row must succeed. The fields map lists only the texts that row
// checks.
struct Row {
  const char* why;
  std::string body;
  std::map<std::string, std::string> fields;  // expected texts (DOCDATE as YYYY-MM-DD)
  std::string failure;                        // expected message instead
};

class LabelRecordTest : public testing::Test {
 protected:
  // Fills a fresh form's table from `body` the way the job does; returns the failure's message.
  std::string Fill(TForm1& form, const std::string& body) {
    try {
      const json::Record record = json::Record::ParseString(body);
      form.CheckPatientNames(record);
      form.FillLabelRecordTable(record);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  // ui_ is declared before app_, which takes it, so ui_ is built first.
  app::StderrUi ui_;
  app::Application app_{"/opt/quenlap/quenlap", {"quenlap"}, ui_};
  print::HeadlessPrintUi printUi_;
};

TEST_F(LabelRecordTest, RecordsGiveTheirRowOrTheirFailure) {
  // The quoted part is the text that failed to read as a number; for "17/05/2023" it is "'/2'".
  const std::string notInt = " is not a valid integer value";
  const std::string badDate = "Invalid argument to date encode";
  // Some rows traced. "2023-05-1" reads day 1 and stores 2023-05-01. In the duplicate-member row,
  // substr(1, size - 2) strips both braces of the base dump, so "pat_iuid" comes before, inside
  // and after the base members, and the last value is kept. Nested(63) inside the record makes 64
  // levels, the most accepted, while Nested(64) makes 65 and fails.
  const Row rows[] = {
      {"short ASCII strings",
       With({}),
       {{"LNAME", "Nunez"},
        {"FNAME", "Jose"},
        {"AGE", "45"},
        {"DOCDATE", "2023-05-17"},
        {"ID_MEDREF", "Ana Gomez"},
        {"DESCRIPTION", "RM RODILLA"},
        {"ID_DOCUMENT", "RM-1"},
        {"MEDRECNO", "HC-7"},
        {"MODALIDAD", "MR"}},
       ""},
      {"age as a number", With({{"age", 45}}), {{"AGE", "45"}}, ""},
      {"age cut at four bytes", With({{"age", "45 a\xC3\xB1os"}}), {{"AGE", "45 a"}}, ""},
      {"the cut counts code-page bytes, not UTF-8 bytes",
       With({{"age",
              "\xC3\xB1"
              "a\xC3\xB1"
              "a!"}}),
       {{"AGE",
         "\xC3\xB1"
         "a\xC3\xB1"
         "a"}},
       ""},
      {"age with a fraction", With({{"age", 4.5}}), {{"AGE", "4.5"}}, ""},
      {"leap day", With({{"study_date", "2024-02-29"}}), {{"DOCDATE", "2024-02-29"}}, ""},
      {"no leap day", With({{"study_date", "2023-02-29"}}), {}, badDate},
      {"year 0", With({{"study_date", "0000-01-01"}}), {}, badDate},
      {"month 13", With({{"study_date", "2023-13-01"}}), {}, badDate},
      {"month 00", With({{"study_date", "2023-00-10"}}), {}, badDate},
      {"month -1", With({{"study_date", "2023--1-10"}}), {}, badDate},
      {"slashes in the wrong order", With({{"study_date", "17/05/2023"}}), {}, "'/2'" + notInt},
      {"empty date", With({{"study_date", ""}}), {}, "''" + notInt},
      {"short date", With({{"study_date", "2023-05"}}), {}, "''" + notInt},
      {"nine characters", With({{"study_date", "2023-05-1"}}), {{"DOCDATE", "2023-05-01"}}, ""},
      {"null date", With({{"study_date", nullptr}}), {}, "''" + notInt},
      {"bad day reported before bad month",
       With({{"study_date", "2023-xx-yy"}}),
       {},
       "'yy'" + notInt},
      {"month with a leading space",
       With({{"study_date", "2023- 5-17"}}),
       {{"DOCDATE", "2023-05-17"}},
       ""},
      {"hexadecimal month", With({{"study_date", "2023-$C-17"}}), {{"DOCDATE", "2023-12-17"}}, ""},
      {"time after the date",
       With({{"study_date", "2023-05-17T08:30:00"}}),
       {{"DOCDATE", "2023-05-17"}},
       ""},
      {"other separators", With({{"study_date", "2023/05/17"}}), {{"DOCDATE", "2023-05-17"}}, ""},
      {"no referring physician",
       With({{"usr_firstname", nullptr}}, {"usr_lastname"}),
       {{"ID_MEDREF", ""}},
       ""},
      {"last name only",
       With({{"usr_firstname", ""}, {"usr_lastname", "P\xC3\xA9rez"}}),
       {{"ID_MEDREF", "P\xC3\xA9rez"}},
       ""},
      {"null last name", With({{"usr_lastname", nullptr}}), {{"ID_MEDREF", "Ana null"}}, ""},
      {"inner spaces stay",
       With({{"usr_firstname", " Ana "}, {"usr_lastname", "P\xC3\xA9rez "}}),
       {{"ID_MEDREF", "Ana  P\xC3\xA9rez"}},
       ""},
      {"member in another case",
       With({{"Age", "45"}}, {"age"}),
       {},
       "The label record has no member \"age\"."},
      {"last name absent",
       With({}, {"usr_lastname"}),
       {},
       "The label record has no member \"usr_lastname\"."},
      {"duplicate member: the last counts",
       R"({"pat_iuid":"first",)" + With({}).substr(1, With({}).size() - 2) +
           R"(,"pat_iuid":"last"})",
       {{"MEDRECNO", "last"}},
       ""},
      {"text after the record",
       "  \n" + With({}) + " trailing {not json",
       {{"LNAME", "Nunez"}},
       ""},
      {"record number cut at 30",
       With({{"pat_iuid", std::string(40, '7')}}),
       {{"MEDRECNO", std::string(30, '7')}},
       ""},
      {"outside the code page: closest look-alike",
       With({{"pat_lastname", "\xC5\x81ukasz"}}),
       {{"LNAME", "Lukasz"}},
       ""},
      {"outside the code page: no look-alike",
       With({{"pat_lastname", "Li \xE6\xBC\xA2"}}),
       {{"LNAME", "Li ?"}},
       ""},
      {"in the code page",
       With({{"pat_firstname", "Jos\xC3\xA9"}, {"proc_desc", "\xE2\x82\xAC"}}),
       {{"FNAME", "Jos\xC3\xA9"}, {"DESCRIPTION", "\xE2\x82\xAC"}},
       ""},
      {"escapes",
       R"({"pat_firstname":"Jos\u00e9 \"P\"",)" + With({}, {"pat_firstname"}).substr(1),
       {{"FNAME", "Jos\xC3\xA9 \"P\""}},
       ""},
      {"lone surrogate",
       R"({"pat_firstname":"A\ud800B",)" + With({}, {"pat_firstname"}).substr(1),
       {{"FNAME", "A?B"}},
       ""},
      {"values of other kinds",
       With({{"proc_desc", {{"a", 1}, {"b", {true, nullptr}}}},
             {"rep_euid", false},
             {"rep_modality", -12}}),
       {{"DESCRIPTION", R"({"a":1,"b":[true,null]})"},
        {"ID_DOCUMENT", "false"},
        {"MODALIDAD", "-12"}},
       ""},
      {"first name null",
       With({{"pat_firstname", nullptr}}),
       {},
       "The label record has no first name for the patient."},
      {"first name \"null\"",
       With({{"pat_firstname", "null"}}),
       {},
       "The label record has no first name for the patient."},
      {"last name empty",
       With({{"pat_lastname", ""}}),
       {},
       "The label record has no last name for the patient."},
      {"array", "[" + With({}) + "]", {}, "The label record is not a JSON object."},
      {"bare string", "\"Jose\"", {}, "The label record is not a JSON object."},
      {"empty body", "", {}, "The label record is not a JSON object."},
      {"not JSON",
       "<html>Service Unavailable</html>",
       {},
       "The label record is not a JSON object."},
      {"cut short", With({}).substr(0, 40), {}, "The label record is not a JSON object."},
      // Members the job does not read never sink the record.
      {"unread number out of range", WithFirst(R"("x":1e400)"), {{"AGE", "45"}}, ""},
      {"unread string with a raw tab", WithFirst("\"x\":\"a\tb\""), {{"AGE", "45"}}, ""},
      {"unread string with a bad escape", WithFirst(R"("x":"a\qb")"), {{"AGE", "45"}}, ""},
      {"unread bare word", WithFirst(R"("x":NaN)"), {{"AGE", "45"}}, ""},
      {"unread value nested 63 deep: the record is 64 deep",
       WithFirst("\"x\":" + Nested(63)),
       {{"AGE", "45"}},
       ""},
      {"unread member nested badly", WithFirst(R"("x":[1e400,{"a":'b'}])"), {{"AGE", "45"}}, ""},
      {"a bad first occurrence of a member read later",
       WithFirst(R"("age":1e400)"),
       {{"AGE", "45"}},
       ""},
      {"escaped member name",
       R"({"pat_i\u0075id":"x",)" + With({}, {"pat_iuid"}).substr(1),
       {{"MEDRECNO", "x"}},
       ""},
      // ...but the record's own shape still counts.
      {"unread string never closed", "{\"x\":\"abc", {}, "The label record is not a JSON object."},
      {"unread brackets that do not match",
       WithFirst(R"("x":[1})"),
       {},
       "The label record is not a JSON object."},
      // A member the job reads must be sound JSON.
      {"read number out of range",
       R"({"age":1e400,)" + With({}, {"age"}).substr(1),
       {},
       "The label record member \"age\" is not valid JSON."},
      {"read string with a raw tab",
       "{\"proc_desc\":\"RM\tRODILLA\"," + With({}, {"proc_desc"}).substr(1),
       {},
       "The label record member \"proc_desc\" is not valid JSON."},
      {"read array holding a bad number",
       R"({"proc_desc":[1,1e400],)" + With({}, {"proc_desc"}).substr(1),
       {},
       "The label record member \"proc_desc\" is not valid JSON."},
      // Nesting is bounded while parsing, wherever it is.
      {"read member nested 70,000 deep",
       "{\"pat_firstname\":" + Nested(70000) + "," + With({}, {"pat_firstname"}).substr(1),
       {},
       "The label record is nested deeper than 64 levels."},
      {"unread member nested 64 deep: the record is 65 deep",
       WithFirst("\"x\":" + Nested(64)),
       {},
       "The label record is nested deeper than 64 levels."},
      {"deep nesting after the record is ignored", With({}) + Nested(70000), {{"AGE", "45"}}, ""},
  };
  // Rows run in order, and the trace names each row's index and reason, so a failure points at its
  // row.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << r.why);
    // A fresh form per row keeps one row's stored data or failure from reaching the next.
    TForm1 form(app_, printUi_, TForm1::Creation::ComponentsOnly);
    EXPECT_EQ(Fill(form, r.body), r.failure);
    // On failure the message must match exactly, and no row may be stored.
    if (!r.failure.empty()) {
      EXPECT_EQ(form.kbmMemTable1.RecordCount(), 0u) << "nothing stored";
      continue;
    }
    // Success leaves exactly one row, with the table back in Browse state.
    EXPECT_EQ(form.kbmMemTable1.RecordCount(), 1u);
    EXPECT_EQ(form.kbmMemTable1.GetState(), memtable::MemTable::State::Browse);
    // Only the fields a row lists are compared; the others are not checked.
    for (const auto& [field, text] : r.fields) {
      EXPECT_EQ(form.kbmMemTable1.FieldByName(field).AsString(), text) << field;
    }
  }
}

TEST_F(LabelRecordTest, NumbersReadTheSameUnderACommaDecimalLocale) {
  // Each pair is JSON text and the DESCRIPTION text expected from it. Numbers must keep "."
  // whatever the locale, and the 23-digit integer prints with 15 significant digits as
  // 1.23456789012346e+22.
  const std::pair<const char*, const char*> rows[] = {
      {"4.5", "4.5"},
      {"-1234.5", "-1234.5"},
      {"0.1", "0.1"},
      {"1e-5", "1e-05"},
      {"12345678901234567890123", "1.23456789012346e+22"},
      {"[1.5,-2]", "[1.5,-2]"},
  };
  // Each locale is set for one pass of the loop, and ScopedCLocale's destructor restores the
  // previous one before the next pass.
  for (const char* name : kCommaDecimalLocales) {
    ScopedCLocale locale(name);
    // ASSERT ends the test when a locale is missing or lacks a comma, so the test cannot pass
    // without proving anything.
    ASSERT_TRUE(locale.CommaDecimal()) << name << " is missing: scripts/locales makes it";
    for (const auto& [json, text] : rows) {
      SCOPED_TRACE(testing::Message() << name << ": " << json);
      TForm1 form(app_, printUi_, TForm1::Creation::ComponentsOnly);
      // proc_desc is written first by hand, and the rest of the base dump follows once its own "{"
      // is dropped.
      ASSERT_EQ(Fill(form, "{\"proc_desc\":" + std::string(json) + "," +
                               With({}, {"proc_desc"}).substr(1)),
                "");
      EXPECT_EQ(form.kbmMemTable1.FieldByName("DESCRIPTION").AsString(), text);
    }
  }
}

TEST_F(LabelRecordTest, TableHasItsNineFieldsInOrderAndIsRefilledEachTime) {
  TForm1 form(app_, printUi_, TForm1::Creation::ComponentsOnly);
  std::vector<std::string> names;
  for (const memtable::Field* f : form.kbmMemTable1.Fields()) names.push_back(f->FieldName());
  EXPECT_EQ(names,
            (std::vector<std::string>{"LNAME", "FNAME", "AGE", "DOCDATE", "ID_MEDREF",
                                      "DESCRIPTION", "ID_DOCUMENT", "MEDRECNO", "MODALIDAD"}));
  EXPECT_FALSE(form.kbmMemTable1.Active()) << "closed until the job fills it";
  ASSERT_EQ(Fill(form, With({})), "");
  // A second fill replaces the first row rather than adding one: the table holds one row, and the
  // last name reads "Second".
  ASSERT_EQ(Fill(form, With({{"pat_lastname", "Second"}})), "");
  EXPECT_EQ(form.kbmMemTable1.RecordCount(), 1u);
  EXPECT_EQ(form.kbmMemTable1pat_lastname.AsString(), "Second");
  // The lower-case "docdate" still finds DOCDATE, so field lookup here does not depend on case.
  EXPECT_EQ(form.kbmMemTable1.FieldByName("docdate").AsDateTime(), 45063) << "17 May 2023";
}

}  // namespace
}  // namespace quenlap
