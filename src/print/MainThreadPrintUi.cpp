#include "print/MainThreadPrintUi.h"

namespace quenlap::print {

// The worker waits meanwhile, so the pages it prepared stay as the dialog shows them.
std::optional<Choice> MainThreadPrintUi::ShowDialog(const DialogRequest& request,
                                                    std::size_t pageCount) {
  std::optional<Choice> choice;
  thread_.Run([&] { choice = ui_->ShowDialog(request, pageCount); });
  return choice;
}

SendResult MainThreadPrintUi::Send(const std::string& title, const std::vector<Sheet>& sheets,
                                   const Choice& choice) {
  SendResult result = SendResult::Failed;
  thread_.Run([&] { result = ui_->Send(title, sheets, choice); });
  return result;
}

}  // namespace quenlap::print
