// What a person waits for, whole processes measured from the outside:
//  - from starting quenlap with a link (a loopback label server) until its print dialog is on
//    screen, beside a bare GTK program that only opens the same dialog, alternating, under Xvfb;
//  - the headless job up to the print step beside quenlap-render of the same template, with the
//    job's peak memory.
// Prints medians and their ratios. `quenlap_job_bench [RUNS]`: RUNS alternating runs (11).
#include <X11/Xlib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const std::string kTemplate = QUENLAP_SOURCE_DIR "/layouts/large.fr3";
const std::string kRecord = QUENLAP_SOURCE_DIR "/tools/sample/records/1001.json";
// Alternating runs of each program, unless the command line names another count.
constexpr int kRuns = 11;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Answers every request at once from memory: the template for a document, else the record.
class LabelServer {
 public:
  LabelServer() : templateBody_(Slurp(kTemplate)), recordBody_(Slurp(kRecord)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 16);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Accept(); });
  }
  ~LabelServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int Port() const { return port_; }

 private:
  void Accept() {
    while (!stopping_) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::thread([this, connection] { Serve(connection); }).detach();
    }
  }
  void Serve(int connection) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      std::size_t end;
      while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = read(connection, buffer, sizeof buffer);
        if (n <= 0) {
          close(connection);
          return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
      }
      const bool record = pending.compare(0, 25, "GET /morvik/tools/label/?") == 0;
      pending.erase(0, end + 4);
      const std::string& body = record ? recordBody_ : templateBody_;
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: " +
                                 std::string(record ? "application/json" : "application/xml") +
                                 "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
                                 body;
      if (write(connection, answer.data(), answer.size()) < 0) break;
    }
    close(connection);
  }

  std::string templateBody_, recordBody_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::vector<std::string> BaseEnvironment() {
  std::vector<std::string> env = {"NO_AT_BRIDGE=1"};
  for (const char* name : {"PATH", "HOME", "LANG", "LC_ALL", "CUPS_SERVER"}) {
    if (const char* value = getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A private X server; toplevel windows being mapped are seen on its root window.
class XServer {
 public:
  XServer() {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    pid_ = Spawn({"/usr/bin/Xvfb", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
                  "-displayfd", fd},
                 BaseEnvironment());
    close(fds[1]);
    // The number ends with a newline, which may come in a write of its own.
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    // Seen once: the first connection refused just after Xvfb said it was ready.
    for (int attempt = 0; attempt < 20 && !display_; ++attempt) {
      display_ = XOpenDisplay(name_.c_str());
      if (!display_) usleep(100000);
    }
    if (display_) {
      XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
      XSync(display_, True);
    }
  }
  ~XServer() {
    if (display_) XCloseDisplay(display_);
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Ok() const { return display_ != nullptr; }
  const std::string& Name() const { return name_; }

  // Seconds from starting `args` until it maps a toplevel window; the process is then ended.
  double TimeToFirstWindow(const std::vector<std::string>& args) {
    XSync(display_, True);  // forget what earlier runs left
    std::vector<std::string> env = BaseEnvironment();
    env.push_back("DISPLAY=" + name_);
    const auto start = Clock::now();
    const pid_t pid = Spawn(args, env);
    double seconds = -1;
    while (pid > 0 && seconds < 0 && Clock::now() - start < std::chrono::seconds(30)) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapNotify && seconds < 0) {
          seconds = std::chrono::duration<double>(Clock::now() - start).count();
        }
      }
      if (seconds < 0) {
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        poll(&p, 1, 5);
      }
    }
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return seconds;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
  Display* display_ = nullptr;
};

// Seconds the process ran, and its peak resident memory in MB; it must end with `expected`.
std::pair<double, double> RunToEnd(const std::vector<std::string>& args, int expected) {
  const auto start = Clock::now();
  const pid_t pid = Spawn(args, BaseEnvironment());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) {
    std::fprintf(stderr, "%s ended with status %d, not %d\n", args[0].c_str(), status, expected);
    std::exit(1);
  }
  return {std::chrono::duration<double>(Clock::now() - start).count(), usage.ru_maxrss / 1024.0};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(std::atoi(argv[1]), 1) : kRuns;
  LabelServer server;
  // The job keeps its template copy beside itself: a folder of its own.
  char folder[] = "/tmp/quenlap-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  const std::string exe = std::string(folder) + "/quenlap";
  {
    std::ifstream in(QUENLAP_BIN, std::ios::binary);
    std::ofstream out(exe, std::ios::binary);
    out << in.rdbuf();
  }
  chmod(exe.c_str(), 0755);
  const std::string link =
      "lbl://127.0.0.1:" + std::to_string(server.Port()) + "/1001/study.fr3?userid=bench";
  const std::string pdf = std::string(folder) + "/label.pdf";

  const std::string barePdf = std::string(folder) + "/bare.pdf";
  std::vector<double> job, render, bareRender, peak, renderPeak;
  for (int i = 0; i < 2 * runs + 1; ++i) {
    // Headless, the job ends at the print dialog with 2.
    const auto [jobSeconds, jobPeak] = RunToEnd({exe, "--", link}, 2);
    const auto [renderSeconds, renderMb] =
        RunToEnd({QUENLAP_RENDER_BIN, kTemplate, kRecord, "-o", pdf}, 0);
    const double bareSeconds =
        RunToEnd({QUENLAP_BARE_RENDER_BIN, barePdf, QUENLAP_SOURCE_DIR "/layouts/logo.jpg"}, 0)
            .first;
    if (i == 0) continue;  // the first round warms the file cache
    job.push_back(jobSeconds);
    render.push_back(renderSeconds);
    bareRender.push_back(bareSeconds);
    peak.push_back(jobPeak);
    renderPeak.push_back(renderMb);
  }
  std::printf("headless job up to the print step: median %.1f ms, peak %.1f MB\n",
              Median(job) * 1e3, *std::max_element(peak.begin(), peak.end()));
  std::printf("quenlap-render of the same template: median %.1f ms, peak %.1f MB\n",
              Median(render) * 1e3, *std::max_element(renderPeak.begin(), renderPeak.end()));
  std::printf("ratio job / render: %.2f (target at most 1.2; peak target at most 30 MB)\n\n",
              Median(job) / Median(render));
  std::printf("bare cairo and pango program drawing the same label: median %.1f ms\n",
              Median(bareRender) * 1e3);
  std::printf("ratio render / bare: %.2f (target at most 1.15; render peak at most 20 MB)\n\n",
              Median(render) / Median(bareRender));

  XServer x;
  if (!x.Ok()) {
    std::fputs("cannot start Xvfb: no dialog figures\n", stderr);
    return 1;
  }
  std::vector<double> dialog, bare;
  for (int i = 0; i < runs + 1; ++i) {
    const double d = x.TimeToFirstWindow({exe, "--", link});
    const double b = x.TimeToFirstWindow({QUENLAP_BARE_DIALOG_BIN});
    if (i == 0) continue;
    if (d < 0 || b < 0) {
      std::fputs("a window did not appear\n", stderr);
      return 1;
    }
    dialog.push_back(d);
    bare.push_back(b);
  }
  std::printf("quenlap, start to print dialog on screen: median %.1f ms over %d runs\n",
              Median(dialog) * 1e3, runs);
  std::printf("bare GTK program, start to the same dialog: median %.1f ms\n", Median(bare) * 1e3);
  std::printf("ratio: %.2f (target at most 1.1)\n", Median(dialog) / Median(bare));
  std::remove(pdf.c_str());
  std::remove(barePdf.c_str());
  std::remove((std::string(folder) + "/study.fr3").c_str());
  std::remove(exe.c_str());
  rmdir(folder);
  return 0;
}
