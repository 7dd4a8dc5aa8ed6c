// How long a label takes: the engine warm in one process (load, two preparations, PDF), and the
// whole quenlap-render process, cold, with its peak memory.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "UnitMain.h"
#include "render/Renderer.h"
#include "render/Text.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string kTemplate = QUENLAP_SOURCE_DIR "/layouts/large.fr3";
const std::string kRecord = QUENLAP_SOURCE_DIR "/tools/sample/records/1001.json";

void BM_LabelWarm(benchmark::State& state) {
  quenlap::app::StderrUi ui;
  quenlap::app::Application application("/tmp/quenlap-bench", {"quenlap-bench"}, ui);
  quenlap::print::HeadlessPrintUi printUi;
  quenlap::TForm1 form(application, printUi, quenlap::TForm1::Creation::ComponentsOnly);
  const std::string bytes = Slurp(kTemplate);
  const std::string record = Slurp(kRecord);
  const std::string out = "/tmp/quenlap-bench-" + std::to_string(getpid()) + ".pdf";
  for (auto _ : state) {
    // A template that stops loading would leave nothing to measure.
    if (!form.PrepareLabel(
            bytes, [&] { return record; }, "1")) {
      state.SkipWithError("the template did not load");
      break;
    }
    const quenlap::rtl::Status written =
        quenlap::render::WritePdf(form.frxReport1.PreparedPages(), out);
    if (!written) state.SkipWithError(written.Why().c_str());
    // A new file each time, as a label's is: ext4 writes a file that replaces another's bytes out
    // to the disk when it is closed, and the label would wait for the disk.
    unlink(out.c_str());
  }
}
BENCHMARK(BM_LabelWarm)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_RenderProcessCold(benchmark::State& state) {
  const std::string out = "/tmp/quenlap-bench-process-" + std::to_string(getpid()) + ".pdf";
  const char* argv[] = {
      QUENLAP_RENDER_BIN, kTemplate.c_str(), kRecord.c_str(), "-o", out.c_str(), nullptr};
  long peakKb = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      state.SkipWithError("cannot start quenlap-render");
      break;
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      state.SkipWithError("quenlap-render failed");
    peakKb = std::max(peakKb, usage.ru_maxrss);
  }
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
  unlink(out.c_str());
}
BENCHMARK(BM_RenderProcessCold)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// One unbroken word of N characters in a box 10 units wide: drawn (as much as the box shows) and
// measured whole (as a stretching object is). Time should grow with N, not with its square.
void BM_LongWord(benchmark::State& state) {
  using namespace quenlap::render;
  const quenlap::rtl::UniqueSurface surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, 100, 100));
  const quenlap::rtl::UniqueCairo cr(cairo_create(surface.get()));
  CairoCanvas canvas(cr.get());
  TextContext texts(canvas);
  quenlap::report::View view;
  view.width = 10;
  view.height = 40;
  std::string word;
  for (int64_t i = 0; i < state.range(0); ++i) word += static_cast<char>('A' + i % 26);
  for (auto _ : state) {
    texts.DrawText(view, word);
    benchmark::DoNotOptimize(texts.TextHeight(view, word));
  }
}
BENCHMARK(BM_LongWord)->Arg(5000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
