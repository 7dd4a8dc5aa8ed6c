/*
 * A worker queues a pointer to a Call on its own stack and sleeps on the shared condition variable
 * until Serve marks it done; the Call stays valid because Run cannot return before then. Serve
 * holds the mutex only while it touches the queue, and runs each call unlocked. MainThreadUi sends
 * every dialog through Run to the Ui set by ShowOn.
 */
#include "app/MainThread.h"

namespace quenlap::app {

void MainThread::Run(const std::function<void()>& run) {
  if (std::this_thread::get_id() == main_) {
    run();
    return;
  }
  Call call{&run, nullptr};
  std::unique_lock lock(mutex_);
  calls_.push_back(&call);
  changed_.notify_all();
  changed_.wait(lock, [&] { return call.done; });
  if (call.failure) std::rethrow_exception(call.failure);
}

void MainThread::Serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return closed_ || !calls_.empty(); });
    // Reached only once closed_ is set, so calls queued before Close are still run first.
    if (calls_.empty()) return;
    Call* call = calls_.front();
    calls_.pop_front();
    lock.unlock();
    try {
      (*call->run)();
    } catch (...) {
      // Carried back to the waiting worker, where Run rethrows it.
      call->failure = std::current_exception();
    }
    lock.lock();
    call->done = true;
    changed_.notify_all();
  }
}

void MainThread::Close() {
  const std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

void MainThreadUi::ShowError(const std::string& caption, const std::string& text,
                             const std::string& detail) {
  thread_.Run([&] { ui_->ShowError(caption, text, detail); });
}

void MainThreadUi::ShowMessage(const std::string& caption, const std::string& text,
                               const std::string& detail) {
  thread_.Run([&] { ui_->ShowMessage(caption, text, detail); });
}

std::optional<std::string> MainThreadUi::AskPassword(const std::string& caption,
                                                     const std::string& prompt) {
  std::optional<std::string> password;
  thread_.Run([&] { password = ui_->AskPassword(caption, prompt); });
  return password;
}

}  // namespace quenlap::app
