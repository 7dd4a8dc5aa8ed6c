// The print dialog and sending of a job that runs on a worker thread, done on the main thread by
// the PrintUi given there once the display is known.
#pragma once

#include "app/MainThread.h"
#include "print/PrintUi.h"

namespace quenlap::print {

class MainThreadPrintUi final : public PrintUi {
 public:
  explicit MainThreadPrintUi(app::MainThread& thread) : thread_(thread) {}
  // On the main thread, before Serve.
  void ShowOn(PrintUi& ui) { ui_ = &ui; }

  std::optional<Choice> ShowDialog(const DialogRequest& request, std::size_t pageCount) override;
  SendResult Send(const std::string& title, const std::vector<Sheet>& sheets,
                  const Choice& choice) override;

 private:
  app::MainThread& thread_;
  PrintUi* ui_ = nullptr;
};

}  // namespace quenlap::print
