// The desktop's dialogs. Only valid after gtk_init_check() succeeded.
#pragma once

#include "app/Ui.h"

namespace quenlap::app {

class GtkUi final : public Ui {
 public:
  void ShowError(const std::string& caption, const std::string& text) override;
  void ShowMessage(const std::string& caption, const std::string& text) override;
  std::optional<std::string> AskPassword(const std::string& caption,
                                         const std::string& prompt) override;
};

}  // namespace quenlap::app
