#include "app/Application.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
  void ShowError(const std::string& caption, const std::string& text) override {
    shown.emplace_back(caption, text);
  }
  void ShowMessage(const std::string&, const std::string&) override {}
  std::optional<std::string> AskPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::pair<std::string, std::string>> shown;
};

TEST(ApplicationTest, ShowsAFailureUnderTheTitleAndReadsParameters) {
  RecordingUi ui;
  Application app("/opt/q/Quenlap", {"quenlap", "lbl://srv/1/a.fr3"}, ui);
  EXPECT_EQ(app.ParamStr(1), "lbl://srv/1/a.fr3");
  EXPECT_EQ(app.ParamStr(2), "");
  app.ShowException(std::runtime_error("Socket Error # 111\r\nConnection refused"));
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].first, "Quenlap");
  EXPECT_EQ(ui.shown[0].second, "Socket Error # 111\r\nConnection refused.");
}

TEST(ApplicationTest, StandardErrorGetsNoRawControlsOrBrokenText) {
  // A status line as a hostile server sends it: a terminal escape, a NUL, a byte that is not UTF-8.
  const std::string failure("HTTP/1.1 404 \x1B[2JNot\0Found\xFF", 27);
  StderrUi ui;
  testing::internal::CaptureStderr();
  ui.ShowError(
      "quen\x1B"
      "lap",
      failure);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "quen\\x1Blap: HTTP/1.1 404 \\x1B[2JNot\\x00Found\xEF\xBF\xBD\n");
}

}  // namespace
}  // namespace quenlap::app
