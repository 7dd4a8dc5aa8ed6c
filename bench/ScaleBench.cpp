// How a long report scales: a list of N rows (a master data band under group headers and footers,
// page headers and footers with page totals, a summary) prepared and written to PDF, for 1,000 and
// 10,000 rows, each in a process of its own. Prints the times, their ratio (linear is 10) and the
// peak memory of each process.
//   quenlap_scale_bench [RUNS]        RUNS of each, alternating (3)
//   quenlap_scale_bench --rows N      one run of N rows (under a profiler)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "render/Renderer.h"
#include "render/Text.h"
#include "report/DataSet.h"
#include "report/Engine.h"

namespace {

using namespace quenlap;

// N rows of an invoice list: a number, a customer, an amount, grouped by fifty.
class RowsDataSet final : public report::DataSet {
 public:
  explicit RowsDataSet(int rows) : rows_(rows) {}
  const std::string& UserName() const override { return name_; }
  const std::string& Name() const override { return name_; }
  std::optional<report::Value> FieldValue(std::string_view field) const override {
    if (field == "Id") return report::Value::Number(row_ + 1);
    if (field == "Group") return report::Value::Number(row_ / 50);
    if (field == "Customer") {
      return report::Value::Text("Customer " + std::to_string(row_ * 7919 % 1000) + " of region " +
                                 std::to_string(row_ % 17));
    }
    if (field == "Amount") return report::Value::Number((row_ * 37 % 1000) / 4.0);
    return std::nullopt;
  }
  void First() override { row_ = 0; }
  void Next() override { ++row_; }
  bool Eof() const override { return row_ >= rows_; }
  std::size_t RecordCount() const override { return static_cast<std::size_t>(rows_); }
  std::size_t RecNo() const override {
    return static_cast<std::size_t>(std::min(row_, rows_ - 1) + 1);
  }

 private:
  std::string name_ = "Rows";
  int rows_;
  int row_ = 0;
};

std::string Memo(const std::string& name, double left, double width, const std::string& text,
                 const std::string& more = "") {
  return "<TfrxMemoView Name=\"" + name + "\" Left=\"" + std::to_string(left) +
         "\" Top=\"0\" Width=\"" + std::to_string(width) + "\" Height=\"22\" Font.Name=\"Arial\" " +
         "Font.Height=\"-12\" Text=\"" + text + "\" " + more + "/>";
}

std::string Band(const std::string& kind, const std::string& name, double top,
                 const std::string& content, const std::string& more = "") {
  return "<Tfrx" + kind + " Name=\"" + name + "\" Top=\"" + std::to_string(top) +
         "\" Left=\"0\" Width=\"718\" Height=\"24\" " + more + ">" + content + "</Tfrx" + kind +
         ">";
}

const std::string kAmount = "&lt;Rows.&quot;Amount&quot;&gt;";

// An A4 page of about forty rows.
std::string ListTemplate() {
  const std::string bands =
      Band("PageHeader", "Header", 0,
           Memo("Title", 0, 400, "Invoices", R"(Font.Style="1")") +
               Memo("PageNo", 500, 218, "Page [Page#] of [TotalPages#]", R"(HAlign="haRight")")) +
      Band("GroupHeader", "Group", 30, Memo("GroupText", 0, 400, "Group [Rows.&quot;Group&quot;]"),
           R"(Condition="Rows.&quot;Group&quot;")") +
      Band(
          "MasterData", "Row", 60,
          Memo("Id", 0, 80, "[Rows.&quot;Id&quot;]") +
              Memo("Customer", 90, 400, "[Rows.&quot;Customer&quot;]",
                   R"(StretchMode="smActualHeight" WordWrap="True")") +
              Memo(
                  "Amount", 500, 218, "[" + kAmount + "]",
                  R"(HAlign="haRight" DisplayFormat.FormatStr="%2.2n" DisplayFormat.Kind="fkNumeric")"),
          R"(DataSet="Rows" DataSetName="Rows" Stretched="True")") +
      Band("GroupFooter", "GroupEnd", 90,
           Memo("GroupSum", 500, 218, "[SUM(" + kAmount + ", Row)]", R"(HAlign="haRight")")) +
      Band("PageFooter", "Footer", 1000,
           Memo("PageSum", 500, 218, "Page total [SUM(" + kAmount + ", Row)]",
                R"(HAlign="haRight")")) +
      Band("ReportSummary", "Summary", 120,
           Memo("Count", 0, 400, "[COUNT(Row)] invoices") +
               Memo("Total", 500, 218, "[SUM(" + kAmount + ", Row)]", R"(HAlign="haRight")"));
  return R"(<?xml version="1.0" encoding="utf-8"?>)"
         "\n<TfrxReport Version=\"6.9.12\"><Datasets><item DataSetName=\"Rows\"/></Datasets>"
         "<TfrxReportPage Name=\"Page1\" PaperWidth=\"210\" PaperHeight=\"297\" LeftMargin=\"10\" "
         "RightMargin=\"10\" TopMargin=\"10\" BottomMargin=\"10\">" +
         bands + "</TfrxReportPage></TfrxReport>";
}

class QuietUi final : public report::EngineUi {
 public:
  void ShowMessage(const std::string& text) override {
    std::fprintf(stderr, "quenlap_scale_bench: %s\n", text.c_str());
    failed = true;
  }
  std::optional<std::string> AskPassword() override { return std::nullopt; }
  bool failed = false;
};

// The processor time of all the process's threads: on a busy machine the wall clock also counts
// the time others took.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// In a process of its own: prepares the list of `rows` rows and writes its PDF; exits 0 when it
// did so without a problem, writing the seconds that took (on the clock and of processor time) and
// the page count to `out`.
[[noreturn]] void RunChild(int rows, int out) {
  QuietUi ui;
  RowsDataSet data(rows);
  render::PangoTextMeasurer measurer;
  report::Engine engine(ui, {&data}, report::FormatSettings());
  engine.SetTextMeasurer(&measurer);
  engine.PreparationTimeLimit = std::chrono::minutes(10);
  const std::string path = "/tmp/quenlap-scale-" + std::to_string(getpid()) + ".pdf";
  // Fonts are set up before the clock starts: that is the same for any length.
  measurer.TextWidth(report::View{}, "x");
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  engine.LoadFromBytes(ListTemplate());
  engine.AddDataSet(data);
  engine.PrepareReport();
  const rtl::Status written = render::WritePdf(engine.PreparedPages(), path);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuStart;
  unlink(path.c_str());
  if (!written || ui.failed) std::_Exit(1);
  const double result[3] = {seconds, cpu, static_cast<double>(engine.PreparedPages().size())};
  if (write(out, result, sizeof result) != sizeof result) std::_Exit(1);
  std::_Exit(0);
}

struct Run {
  double seconds, cpu, pages, peakMb;
};

Run Measure(int rows) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    RunChild(rows, fds[1]);
  }
  close(fds[1]);
  double result[3] = {0, 0, 0};
  const bool read = ::read(fds[0], result, sizeof result) == sizeof result;
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "quenlap_scale_bench: the run of %d rows failed\n", rows);
    std::exit(1);
  }
  return {result[0], result[1], result[2], usage.ru_maxrss / 1024.0};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--rows") {
    const int rows = std::atoi(argv[2]);
    const Run run = Measure(rows);
    std::printf("%d rows (%.0f pages): %.0f ms, %.0f ms of processor time, peak %.1f MB\n", rows,
                run.pages, run.seconds * 1e3, run.cpu * 1e3, run.peakMb);
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<Run> small, large;
  for (int i = 0; i < runs; ++i) {  // alternating, so that a busy moment spreads over both
    small.push_back(Measure(1000));
    large.push_back(Measure(10000));
  }
  const auto median = [](const std::vector<Run>& list, double Run::*field) {
    std::vector<double> values;
    for (const Run& r : list) values.push_back(r.*field);
    return Median(values);
  };
  const auto peak = [](const std::vector<Run>& list) {
    double most = 0;
    for (const Run& r : list) most = std::max(most, r.peakMb);
    return most;
  };
  for (const auto& [rows, list] : {std::pair{"1,000", &small}, std::pair{"10,000", &large}}) {
    std::printf("%s rows (%.0f pages): median %.0f ms, %.0f ms of processor time, peak %.1f MB\n",
                rows, list->front().pages, median(*list, &Run::seconds) * 1e3,
                median(*list, &Run::cpu) * 1e3, peak(*list));
  }
  std::printf(
      "ratio 10,000 / 1,000 rows: %.2f, processor time %.2f (target at most 11; peak at "
      "most 100 MB)\n",
      median(large, &Run::seconds) / median(small, &Run::seconds),
      median(large, &Run::cpu) / median(small, &Run::cpu));
  return 0;
}
