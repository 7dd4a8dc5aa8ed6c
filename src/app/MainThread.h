// Hands calls from a job's worker thread to the main thread, the only one that touches GTK. The
// worker waits for each call to end, so what the person sees comes in the job's own order.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "app/Ui.h"

namespace quenlap::app {

class MainThread {
 public:
  // Made on the main thread.
  MainThread() = default;
  MainThread(const MainThread&) = delete;
  MainThread& operator=(const MainThread&) = delete;

  // Runs `call` on the main thread and returns when it has ended, passing on what it throws. On
  // the main thread it runs at once. Calls made before Serve wait for it.
  void Run(const std::function<void()>& call);
  // On the main thread: runs the calls handed over, in order, until Close.
  void Serve();
  // From any thread: no more calls come; Serve returns once it has run those already handed over.
  void Close();

 private:
  struct Call {
    const std::function<void()>* run;
    std::exception_ptr failure;
    bool done = false;
  };
  const std::thread::id main_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Call*> calls_;
  bool closed_ = false;
};

// The dialogs of a job that runs on a worker thread, shown on the main thread by the Ui given
// there once the display is known.
class MainThreadUi final : public Ui {
 public:
  explicit MainThreadUi(MainThread& thread) : thread_(thread) {}
  // On the main thread, before Serve.
  void ShowOn(Ui& ui) { ui_ = &ui; }

  void ShowError(const std::string& caption, const std::string& text,
                 const std::string& detail) override;
  void ShowMessage(const std::string& caption, const std::string& text,
                   const std::string& detail) override;
  std::optional<std::string> AskPassword(const std::string& caption,
                                         const std::string& prompt) override;

 private:
  MainThread& thread_;
  Ui* ui_ = nullptr;
};

}  // namespace quenlap::app
