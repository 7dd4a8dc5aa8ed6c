// What the label job may show a person. The desktop build shows dialogs; without a display every
// message goes to standard error instead, so a job can always run headless up to printing.
#pragma once

#include <optional>
#include <string>

namespace quenlap::app {

class Ui {
 public:
  virtual ~Ui() = default;
  // A modal error box with one OK button; returns when it has been acknowledged. `detail`, when
  // not empty, is a second, smaller line under the text: the step of the job it happened in.
  virtual void ShowError(const std::string& caption, const std::string& text,
                         const std::string& detail) = 0;
  // A modal information box (the report engine's problems) with one OK button.
  virtual void ShowMessage(const std::string& caption, const std::string& text,
                           const std::string& detail) = 0;
  // Asks for a password; empty when the person cancels or cannot be asked.
  virtual std::optional<std::string> AskPassword(const std::string& caption,
                                                 const std::string& prompt) = 0;
};

class StderrUi final : public Ui {
 public:
  // The text, then the detail, each on lines of its own under the caption.
  void ShowError(const std::string& caption, const std::string& text,
                 const std::string& detail) override;
  void ShowMessage(const std::string& caption, const std::string& text,
                   const std::string& detail) override;
  std::optional<std::string> AskPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }
};

}  // namespace quenlap::app
