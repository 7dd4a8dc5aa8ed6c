#include "app/MainThread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quenlap::app {
namespace {

// Keeps what it was asked to show and on which thread.
class RecordingUi final : public Ui {
 public:
  void ShowError(const std::string& caption, const std::string& text,
                 const std::string& detail) override {
    Keep("error " + caption + ": " + text + " / " + detail);
  }
  void ShowMessage(const std::string& caption, const std::string& text,
                   const std::string& detail) override {
    Keep("message " + caption + ": " + text + " / " + detail);
  }
  std::optional<std::string> AskPassword(const std::string& caption,
                                         const std::string& prompt) override {
    Keep("password " + caption + ": " + prompt);
    return prompt == "refuse" ? std::nullopt : std::optional<std::string>("s3cret");
  }
  std::vector<std::string> shown;
  std::vector<std::thread::id> threads;

 private:
  void Keep(std::string line) {
    shown.push_back(std::move(line));
    threads.push_back(std::this_thread::get_id());
  }
};

TEST(MainThreadTest, WorkerDialogsShowOnTheMainThreadInTheJobsOrder) {
  MainThread main;
  MainThreadUi ui(main);
  RecordingUi shown;
  std::vector<std::optional<std::string>> answers;
  std::thread worker([&] {
    ui.ShowMessage("quenlap", "first", "While loading.");
    answers.push_back(ui.AskPassword("quenlap", "Password:"));
    answers.push_back(ui.AskPassword("quenlap", "refuse"));
    ui.ShowError("quenlap", "last", "");
    main.Close();
  });
  // The worker's first call waits until the display is known and the calls are served.
  ui.ShowOn(shown);
  main.Serve();
  worker.join();
  EXPECT_EQ(shown.shown,
            (std::vector<std::string>{"message quenlap: first / While loading.",
                                      "password quenlap: Password:", "password quenlap: refuse",
                                      "error quenlap: last / "}));
  for (const std::thread::id id : shown.threads) EXPECT_EQ(id, std::this_thread::get_id());
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{"s3cret", std::nullopt}));
}

TEST(MainThreadTest, FailureOnTheMainThreadReachesTheWorker) {
  MainThread main;
  std::string caught;
  bool after = false;
  std::thread worker([&] {
    try {
      main.Run([] { throw std::runtime_error("no dialog"); });
      after = true;
    } catch (const std::runtime_error& failure) {
      caught = failure.what();
    }
    main.Close();
  });
  main.Serve();
  worker.join();
  EXPECT_EQ(caught, "no dialog");
  EXPECT_FALSE(after);
}

TEST(MainThreadTest, MainThreadCallsRunAtOnceAndServeEndsAtClose) {
  MainThread main;
  MainThreadUi ui(main);
  RecordingUi shown;
  ui.ShowOn(shown);
  // The error box of a failed job is shown by the main thread itself, after the worker ended.
  ui.ShowError("quenlap", "failed", "While printing the label.");
  EXPECT_EQ(shown.shown,
            std::vector<std::string>{"error quenlap: failed / While printing the label."});
  main.Close();
  main.Serve();  // returns: nothing was handed over
}

}  // namespace
}  // namespace quenlap::app
