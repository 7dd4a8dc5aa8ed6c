/*
 * Builds the application object from the command line and takes its title from the executable's
 * name. A job's failure reaches the given Ui with its message ended by a full stop and the current
 * step as the detail line. StderrUi writes both error and information boxes to standard error as
 * lines starting with the caption.
 */
#include "app/Application.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "rtl/Utf8.h"

namespace quenlap::app {

std::string TitleFromExeName(std::string_view exeName) {
  // rfind gives npos when there is no "/", and npos + 1 wraps to 0, so a bare name is kept whole.
  // Example: "/usr/bin/QuenLap.bin" gives "QuenLap", then "Quenlap".
  std::string_view name = exeName.substr(exeName.rfind('/') + 1);
  name = name.substr(0, name.find('.'));
  std::string title(name);
  for (std::size_t i = 1; i < title.size(); ++i) {
    if (title[i] >= 'A' && title[i] <= 'Z') title[i] = static_cast<char>(title[i] - 'A' + 'a');
  }
  return title;
}

std::string WithFullStop(std::string message) {
  // UTF-8: a last byte of 0x80 or more belongs to a character far above ".".
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

Application::Application(std::string exeName, std::vector<std::string> params, Ui& ui)
    : exeName_(std::move(exeName)),
      params_(std::move(params)),
      title_(TitleFromExeName(exeName_)),
      ui_(ui) {}

std::string Application::ParamStr(std::size_t index) const {
  return index < params_.size() ? params_[index] : std::string();
}

void Application::ShowException(const std::exception& failure) {
  ui_.ShowError(title_, WithFullStop(failure.what()), step_);
}

std::string RunningExecutablePath(const char* argv0) {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink writes no terminator, so the length n is used. On failure (-1) or an empty result the
  // given argv0 is returned instead, or empty text when it is null.
  if (n > 0) return std::string(path, static_cast<std::size_t>(n));
  return argv0 ? argv0 : "";
}

void StderrUi::ShowError(const std::string& caption, const std::string& text,
                         const std::string& detail) {
  const std::string shownCaption = rtl::ShownText(caption);
  std::fprintf(stderr, "%s: %s\n", shownCaption.c_str(), rtl::ShownText(text).c_str());
  if (!detail.empty()) {
    std::fprintf(stderr, "%s: %s\n", shownCaption.c_str(), rtl::ShownText(detail).c_str());
  }
  std::fflush(stderr);
}

void StderrUi::ShowMessage(const std::string& caption, const std::string& text,
                           const std::string& detail) {
  ShowError(caption, text, detail);
}

}  // namespace quenlap::app
