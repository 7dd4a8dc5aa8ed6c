#include "app/Application.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <tuple>

#include "app/Texts.h"

namespace quenlap::app {
namespace {

TEST(ApplicationTest, TitleComesFromTheExecutableName) {
  const std::pair<const char*, const char*> rows[] = {
      {"/opt/quenlap/quenlap", "quenlap"},
      {"/opt/q/Quenlap", "Quenlap"},
      {"/opt/q/QUENLAP.bin", "Quenlap"},
      {"/opt/q.d/LabelPrint.v2.exe", "Labelprint"},
      {"quenlap", "quenlap"},
      {"/opt/q/.hidden", ""},
  };
  for (const auto& [exe, title] : rows) EXPECT_EQ(TitleFromExeName(exe), title) << exe;
}

TEST(ApplicationTest, FullStopIsAddedAfterCharactersAboveTheFullStop) {
  const std::pair<const char*, const char*> rows[] = {
      {"A Host is required", "A Host is required."},
      {"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found."},
      {"Connection Closed Gracefully.", "Connection Closed Gracefully."},
      {"Invalid argument to date encode", "Invalid argument to date encode."},
      {"'/2' is not a valid integer value", "'/2' is not a valid integer value."},
      {"a/", "a/."},  // "/" is 47
      {"a-", "a-"},   // "-" is 45
      {"Hecho!", "Hecho!"},
      {"a ", "a "},
      {"Jos\xC3\xA9", "Jos\xC3\xA9."},
      {"", ""},
  };
  for (const auto& [message, shown] : rows) EXPECT_EQ(WithFullStop(message), shown) << message;
}

class RecordingUi final : public Ui {
 public:
  void ShowError(const std::string& caption, const std::string& text,
                 const std::string& detail) override {
    shown.emplace_back(caption, text, detail);
  }
  void ShowMessage(const std::string&, const std::string&, const std::string&) override {}
  std::optional<std::string> AskPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::tuple<std::string, std::string, std::string>> shown;
};

TEST(ApplicationTest, ShowsAFailureUnderTheTitleAndReadsParameters) {
  RecordingUi ui;
  Application app("/opt/q/Quenlap", {"quenlap", "lbl://srv/1/a.fr3"}, ui);
  EXPECT_EQ(app.ParamStr(1), "lbl://srv/1/a.fr3");
  EXPECT_EQ(app.ParamStr(2), "");
  app.ShowException(std::runtime_error("Socket Error # 111\r\nConnection refused"));
  app.SetStep("While fetching the label record 1 from srv:81.");
  app.ShowException(std::runtime_error("HTTP/1.1 404 Not Found"));
  ASSERT_EQ(ui.shown.size(), 2u);
  // Before any step, no second line; the step goes beside the message, never into it.
  EXPECT_EQ(ui.shown[0],
            std::make_tuple("Quenlap", "Socket Error # 111\r\nConnection refused.", ""));
  EXPECT_EQ(ui.shown[1], std::make_tuple("Quenlap", "HTTP/1.1 404 Not Found.",
                                         "While fetching the label record 1 from srv:81."));
}

TEST(ApplicationTest, StandardErrorGetsTheStepOnALineOfItsOwn) {
  StderrUi ui;
  testing::internal::CaptureStderr();
  ui.ShowError("quenlap", "HTTP/1.1 404 Not Found.", "While fetching the label record 1.");
  ui.ShowMessage("quenlap", "No printer is installed.", "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quenlap: HTTP/1.1 404 Not Found.\n"
            "quenlap: While fetching the label record 1.\n"
            "quenlap: No printer is installed.\n");
}

TEST(TextsTest, FillReplacesEachNamedPlaceOnce) {
  struct Row {
    const char* pattern;
    std::string expected;
    const char* why;
  };
  const Row rows[] = {
      {"While downloading {template} from {server}.", "While downloading a.fr3 from srv:81.",
       "in order"},
      {"{server}: {template}", "srv:81: a.fr3", "a translation may move them"},
      {"{template} and {template}", "a.fr3 and a.fr3", "a name used twice"},
      {"Left {unknown} alone", "Left {unknown} alone", "a name without a value"},
      {"Open {template", "Open {template", "no closing brace"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Fill(row.pattern, {{"template", "a.fr3"}, {"server", "srv:81"}}), row.expected)
        << row.why;
  }
  // A value from the link is never read as a place to fill.
  EXPECT_EQ(Fill("{template} from {server}", {{"template", "{server}"}, {"server", "srv"}}),
            "{server} from srv");
}

TEST(ApplicationTest, StandardErrorGetsNoRawControlsOrBrokenText) {
  // A status line as a hostile server sends it: a terminal escape, a NUL, a byte that is not UTF-8.
  const std::string failure("HTTP/1.1 404 \x1B[2JNot\0Found\xFF", 27);
  StderrUi ui;
  testing::internal::CaptureStderr();
  ui.ShowError(
      "quen\x1B"
      "lap",
      failure, "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quen\\x1Blap: HTTP/1.1 404 \\x1B[2JNot\\x00Found\xEF\xBF\xBD\n");
}

}  // namespace
}  // namespace quenlap::app
