// GTK's print dialog, and one print job sent to the chosen printer through GTK's print backends
// (CUPS, or Print to File) with a progress window. Only valid after gtk_init_check() succeeded.
#pragma once

#include <gtk/gtkunixprint.h>

#include <future>
#include <string>

#include "app/Ui.h"
#include "print/CupsPrinters.h"
#include "print/PrintUi.h"
#include "rtl/Handles.h"

namespace quenlap::print {

class GtkPrintUi final : public PrintUi {
 public:
  // Messages (a printer that refuses the job) go to `ui` under `caption`.
  GtkPrintUi(app::Ui& ui, std::string caption);
  ~GtkPrintUi() override;
  GtkPrintUi(const GtkPrintUi&) = delete;
  GtkPrintUi& operator=(const GtkPrintUi&) = delete;

  // Asks CUPS for its printers on a thread of their own, while the job prepares its label: the
  // dialog then need not wait for them.
  void ListPrinters();

  std::optional<Choice> ShowDialog(const DialogRequest& request, std::size_t pageCount) override;
  SendResult Send(const std::string& title, const std::vector<Sheet>& sheets,
                  const Choice& choice) override;

 private:
  void Forget();

  app::Ui& ui_;
  std::string caption_;
  std::future<PrinterList> printers_;
  // The last dialog, hidden; and what it confirmed.
  rtl::UniqueWindow dialog_;
  rtl::UniqueObject<GtkPrinter> printer_;
  rtl::UniqueObject<GtkPrintSettings> settings_;
  rtl::UniqueObject<GtkPageSetup> pageSetup_;
};

}  // namespace quenlap::print
