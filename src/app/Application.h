// The application object: command line, title, the error box for a failed job, and the request
// to quit that a finished print run leaves behind.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "app/Ui.h"

namespace quenlap::app {

// The executable's file name without its folder, cut at its first ".", every character after the
// first in lower case.
std::string TitleFromExeName(std::string_view exeName);

// A full stop is added when the message's last character has a code above that of ".".
std::string WithFullStop(std::string message);

class Application {
 public:
  // `params` is the command line as the job reads it: [0] the program, [1] the launch link.
  Application(std::string exeName, std::vector<std::string> params, Ui& ui);

  // Argument `index` of the command line; empty text when there is none.
  std::string ParamStr(std::size_t index) const;
  const std::string& ExeName() const { return exeName_; }
  const std::string& Title() const { return title_; }
  Ui& ui() { return ui_; }

  // The step the job is in, in the person's words ("While fetching the label record 1001."):
  // shown under a failure's message and the report engine's, so the same status line tells
  // the template from the record.
  void SetStep(std::string line) { step_ = std::move(line); }
  const std::string& Step() const { return step_; }

  // Shows a job's failure in the error box, with the step it ended.
  void ShowException(const std::exception& failure);

  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }

 private:
  std::string exeName_;
  std::vector<std::string> params_;
  std::string title_;
  Ui& ui_;
  std::string step_;
  bool terminated_ = false;
};

// The running executable's full path as the system reports it.
std::string RunningExecutablePath(const char* argv0);

}  // namespace quenlap::app
