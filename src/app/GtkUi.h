// The desktop's dialogs. Only valid after gtk_init_check() succeeded.
#pragma once

#include "app/Ui.h"

namespace quenlap::app {

class GtkUi final : public Ui {
 public:
  void ShowError(const std::string& caption, const std::string& text) override;
};

}  // namespace quenlap::app
