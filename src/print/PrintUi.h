// The print dialog and the sending of pages, as the label job sees them. The desktop build shows
// GTK's print dialog and sends to CUPS; without a display nothing can be confirmed, so nothing
// prints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "report/PreparedPage.h"

namespace quenlap::print {

// What the dialog starts from.
struct DialogRequest {
  std::string printer;  // the print options' printer name; "Default" or unknown: the default
  int copies = 1;       // already within 1..1000
  bool collate = true;
  std::string pageNumbers;              // "1,3-5"; empty: all pages
  rtl::Length paperWidth, paperHeight;  // the first page's paper
  bool landscape = false;
  std::string fileName;  // Print to File's default name
  // The prepared pages, shown in the dialog so the person sees which label they print, as its
  // first copy (`copyName`).
  const std::vector<report::PreparedPage>* pages = nullptr;
  std::string copyName;
};

// What the person confirmed.
struct Choice {
  int copies = 1;
  bool collate = true;
  std::vector<std::size_t> pages;  // indices of the prepared pages to print, in order
  // Device pixels per report unit of the chosen printer, so barcode modules land on whole dots.
  double pixelsPerUnit = 0;
};

// One sheet of the job: a prepared page printed as one copy.
struct Sheet {
  const report::PreparedPage* page = nullptr;
  std::string copyName;  // what stands for [COPYNAME#] on this copy
};

enum class SendResult { Sent, Cancelled, Failed };

class PrintUi {
 public:
  virtual ~PrintUi() = default;
  // Shows the print dialog, modal; nothing when it is left other than by Print. `pageCount` is
  // the number of prepared pages, for the page range.
  virtual std::optional<Choice> ShowDialog(const DialogRequest& request, std::size_t pageCount) = 0;
  // Sends the sheets as one job to the printer confirmed by the last dialog, with a progress
  // window whose Cancel abandons the job. A printer that refuses the job is reported here.
  virtual SendResult Send(const std::string& title, const std::vector<Sheet>& sheets,
                          const Choice& choice) = 0;
};

// No display: the dialog cannot be shown, so nothing prints.
class HeadlessPrintUi final : public PrintUi {
 public:
  std::optional<Choice> ShowDialog(const DialogRequest& request, std::size_t pageCount) override;
  SendResult Send(const std::string& title, const std::vector<Sheet>& sheets,
                  const Choice& choice) override;
};

}  // namespace quenlap::print
