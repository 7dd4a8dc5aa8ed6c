// quenlap-render: a label template and a label record in, the label as PDF, PNG or SVG out, laid
// out exactly as the label job lays it out. For template authors, and for tests that read the
// output back.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "UnitMain.h"
#include "layouts/Layouts.h"
#include "render/Renderer.h"
#include "render/Text.h"
#include "rtl/Numbers.h"

namespace {

constexpr const char* kUsage =
    "Usage: quenlap-render TEMPLATE.fr3 RECORD.json -o OUT.pdf|OUT.png|OUT.svg [--dpi N]\n"
    "       quenlap-render --builtin small|large RECORD.json -o OUT... (a built-in layout)\n"
    "Fills the label record table from RECORD.json as the label job does, prepares the\n"
    "template twice and writes the pages. PNG and SVG write one file per page (OUT-2.png...).\n"
    "An inherited template's parent templates are read from its folder, by file name alone.\n"
    "Exit codes: 0 written, 1 the record was refused, 2 bad usage or output, 3 the template\n"
    "could not be read, 4 any other failure (such as running out of memory).\n";

bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  bytes = content.str();
  return true;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// OUT.png, then OUT-2.png, OUT-3.png for the pages after the first.
std::string PagePath(const std::string& path, std::size_t page) {
  if (page == 0) return path;
  const std::size_t dot = path.rfind('.');
  return path.substr(0, dot) + "-" + std::to_string(page + 1) + path.substr(dot);
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "quenlap-render: %s\n", message.c_str());
  return code;
}

int Run(int argc, char** argv) {
  // The desk's locale, as quenlap has it once GTK has started, so both print the same label.
  std::setlocale(LC_ALL, "");
  std::string templatePath, recordPath, outPath, builtin;
  double dpi = 300;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "-o" && i + 1 < argc) {
      outPath = argv[++i];
    } else if (arg == "--dpi" && i + 1 < argc) {
      dpi = quenlap::rtl::TextToFloat(argv[++i]).value_or(0);
    } else if (arg == "--builtin" && i + 1 < argc) {
      builtin = argv[++i];
      if (builtin != "small" && builtin != "large")
        return Fail(2, "--builtin takes small or large");
      templatePath = "(" + builtin + " layout)";
    } else if (templatePath.empty()) {
      templatePath = arg;
    } else if (recordPath.empty()) {
      recordPath = arg;
    } else {
      return Fail(2, "unexpected argument " + arg + "\n" + kUsage);
    }
  }
  if (templatePath.empty() || recordPath.empty() || outPath.empty()) return Fail(2, kUsage);
  if (!(EndsWith(outPath, ".pdf") || EndsWith(outPath, ".png") || EndsWith(outPath, ".svg"))) {
    return Fail(2, "the output must end in .pdf, .png or .svg");
  }
  if (!(dpi >= 24 && dpi <= 2400)) return Fail(2, "--dpi takes 24 to 2400");
  // Fontconfig reads the desk's fonts while the template is read and prepared.
  quenlap::render::StartFontSetUp();

  std::string templateBytes, recordText;
  if (!builtin.empty()) {
    templateBytes =
        builtin == "small" ? quenlap::layouts::SmallLayout() : quenlap::layouts::LargeLayout();
  } else if (!ReadFile(templatePath, templateBytes)) {
    return Fail(3, "cannot read " + templatePath);
  }
  if (!ReadFile(recordPath, recordText)) return Fail(1, "cannot read " + recordPath);

  quenlap::app::StderrUi ui;
  quenlap::app::Application application(quenlap::app::RunningExecutablePath(argv[0]), {argv[0]},
                                        ui);
  quenlap::print::HeadlessPrintUi printUi;
  quenlap::TForm1 form(application, printUi, quenlap::TForm1::Creation::ComponentsOnly);
  // An inherited template's parents are read from beside it, by file name alone, as the job
  // keeps them beside its template.
  const std::string folder = templatePath.substr(0, templatePath.rfind('/') + 1);
  if (builtin.empty()) {
    form.frxReport1.LoadParent = [&](const std::string& name) {
      std::string bytes;
      if (!ReadFile(folder + name, bytes)) {
        return quenlap::report::ParentFile{std::nullopt, "cannot read " + folder + name};
      }
      return quenlap::report::ParentFile{std::move(bytes), ""};
    };
  }
  bool loaded = false;
  try {
    loaded = form.PrepareLabel(
        templateBytes, [&] { return recordText; }, "1");
  } catch (const std::exception& failure) {
    application.ShowException(failure);
    return 1;
  }
  if (!loaded) return 3;

  const auto& pages = form.frxReport1.PreparedPages();
  if (pages.empty()) return Fail(2, "the template prepared no page");
  // The preview shows the first printed copy.
  const std::string copyName = form.frxReport1.CopyName(1);
  quenlap::rtl::Status written = quenlap::rtl::Status::Done();
  std::vector<std::string> problems;  // what the drawing left out
  if (EndsWith(outPath, ".pdf")) {
    written = quenlap::render::WritePdf(pages, outPath, copyName, &problems);
  } else {
    for (std::size_t i = 0; i < pages.size() && written; ++i) {
      written =
          EndsWith(outPath, ".png")
              ? quenlap::render::WritePng(pages[i], PagePath(outPath, i), dpi, copyName, &problems)
              : quenlap::render::WriteSvg(pages[i], PagePath(outPath, i), copyName, &problems);
    }
  }
  for (const std::string& problem : problems)
    std::fprintf(stderr, "quenlap-render: %s\n", problem.c_str());
  if (!written) return Fail(2, "cannot write " + outPath + ": " + written.Why());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail(4, "out of memory");
  } catch (const std::exception& failure) {
    return Fail(4, failure.what());
  }
}
