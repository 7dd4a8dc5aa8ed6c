// What the label job may show a person. The desktop build shows dialogs; without a display every
// message goes to standard error instead, so a job can always run headless up to printing.
#pragma once

#include <string>

namespace quenlap::app {

class Ui {
 public:
  virtual ~Ui() = default;
  // A modal error box with one OK button; returns when it has been acknowledged.
  virtual void ShowError(const std::string& caption, const std::string& text) = 0;
};

class StderrUi final : public Ui {
 public:
  void ShowError(const std::string& caption, const std::string& text) override;
};

}  // namespace quenlap::app
