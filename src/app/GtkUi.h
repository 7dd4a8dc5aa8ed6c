// The desktop's dialogs. Only valid after gtk_init_check() succeeded.
#pragma once

#include "app/Ui.h"

namespace quenlap::app {

// One of GTK's own texts ("_OK", "_Cancel") in the desk's language, as GTK's own dialogs show it:
// buttons we make ourselves would otherwise stay in English.
const char* GtkText(const char* text);

class GtkUi final : public Ui {
 public:
  void ShowError(const std::string& caption, const std::string& text,
                 const std::string& detail) override;
  void ShowMessage(const std::string& caption, const std::string& text,
                   const std::string& detail) override;
  std::optional<std::string> AskPassword(const std::string& caption,
                                         const std::string& prompt) override;
};

}  // namespace quenlap::app
