// Process entry: one label job per process, then exit.
//   0  the label was printed
//   1  the job failed (its message has been shown)
//   2  nothing was printed (print dialog cancelled, no printer, no display for the dialog)
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "UnitMain.h"
#include "app/Application.h"
#include "app/GtkUi.h"
#include "app/MainThread.h"
#include "app/Texts.h"
#include "desktop/Registration.h"
#include "print/GtkPrintUi.h"
#include "print/MainThreadPrintUi.h"
#include "render/Text.h"

namespace {

namespace app = quenlap::app;

constexpr const char* kUsage = app::N_(
    "Usage: quenlap [--] LINK\n"
    "       quenlap --register | --unregister\n"
    "Prints the study label that LINK names, for example\n"
    "  quenlap -- 'lbl://srv:81/123/label.fr3?userid=jdoe&copies=2'\n"
    "The template is downloaded into the folder of the executable.\n"
    "Exit codes: 0 printed, 1 failed, 2 nothing printed.\n"
    "--register makes this program the desktop's handler of lbl links for you;\n"
    "--unregister undoes it.\n");

// --register and --unregister: 0 done, 1 failed.
int Registration(bool add, const char* argv0) {
  try {
    if (add) {
      const std::string exe = quenlap::app::RunningExecutablePath(argv0);
      const std::string entry = quenlap::desktop::Register(exe);
      std::puts(app::Fill(app::Tr("lbl links now open with {program} ({entry})"),
                          {{"program", exe}, {"entry", entry}})
                    .c_str());
    } else if (quenlap::desktop::Unregister()) {
      std::puts(app::Tr("lbl links no longer open with Quenlap"));
    } else {
      std::puts(app::Tr("Quenlap was not the handler of lbl links"));
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "quenlap: %s\n", failure.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string exe = quenlap::app::RunningExecutablePath(argv[0]);
  quenlap::app::UseDeskLanguage(exe.substr(0, exe.rfind('/')));
  std::vector<std::string> params{argv[0] ? argv[0] : "quenlap"};
  if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(quenlap::app::Tr(kUsage), stdout);
    return 0;
  }
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("quenlap " QUENLAP_VERSION);
    return 0;
  }
  const bool add = argc == 2 && std::strcmp(argv[1], "--register") == 0;
  if (add || (argc == 2 && std::strcmp(argv[1], "--unregister") == 0)) {
    return Registration(add, argv[0]);
  }
  // "--" lets the desktop hand over any link without it ever being read as an option.
  const int first = (argc > 1 && std::strcmp(argv[1], "--") == 0) ? 2 : 1;
  for (int i = first; i < argc; ++i) params.emplace_back(argv[i]);

  // The job's steps that need no display (the two requests, loading, the table, preparing) run
  // on a worker while GTK starts here; its dialogs come back to this thread, the only one that
  // touches GTK. The desk's locale is set already: GTK must not set it again while the worker
  // reads it, nor take the startup id out of the environment then. GTK reads no options from our
  // command line: a link is never a GTK option.
  gtk_disable_setlocale();
  gtk_parse_args(nullptr, nullptr);
  quenlap::app::MainThread mainThread;
  quenlap::app::MainThreadUi ui(mainThread);
  quenlap::print::MainThreadPrintUi printUi(mainThread);
  quenlap::app::Application Application(exe, std::move(params), ui);
  // With a display to come, fontconfig loads beside GTK rather than in the dialog's first text.
  const bool displayNamed = g_getenv("DISPLAY") || g_getenv("WAYLAND_DISPLAY");
  int code = 2;
  std::exception_ptr failure;
  std::thread job([&] {
    if (displayNamed) quenlap::render::SetUpFonts();
    try {
      const quenlap::TForm1 Form1(Application, printUi);
      // The after-print event ends the process; only a label that reached a printer counts.
      code = Application.Terminated() && Form1.Printed() ? 0 : 2;
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    mainThread.Close();
  });

  const bool display = gtk_init_check(nullptr, nullptr);
  std::unique_ptr<quenlap::app::Ui> shown;
  std::unique_ptr<quenlap::print::PrintUi> printer;
  if (display) {
    shown = std::make_unique<quenlap::app::GtkUi>();
    auto dialog = std::make_unique<quenlap::print::GtkPrintUi>(*shown, Application.Title());
    dialog->ListPrinters();
    quenlap::render::SetUpFonts();  // before GTK's first text, so its font map sees our faces
    printer = std::move(dialog);
  } else {
    shown = std::make_unique<quenlap::app::StderrUi>();
    printer = std::make_unique<quenlap::print::HeadlessPrintUi>();
  }
  ui.ShowOn(*shown);
  printUi.ShowOn(*printer);
  mainThread.Serve();
  job.join();
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& shownFailure) {
      Application.ShowException(shownFailure);
      return 1;
    }
  }
  return code;
}
