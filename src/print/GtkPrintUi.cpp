#include "print/GtkPrintUi.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "app/GtkUi.h"
#include "app/Texts.h"
#include "print/CupsPrinters.h"
#include "print/LabelTab.h"
#include "print/Media.h"
#include "print/Print.h"
#include "render/Renderer.h"
#include "rtl/Handles.h"
#include "rtl/Units.h"

namespace quenlap::print {

namespace {

using rtl::Length;
constexpr int kMaxCopies = 1000;

// The user's documents folder, else the home folder.
std::string DocumentsFolder() {
  const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (documents && g_file_test(documents, G_FILE_TEST_IS_DIR)) return documents;
  return g_get_home_dir();
}

std::string FileUri(const std::string& path) {
  const rtl::UniqueChars uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

void SetPageRanges(GtkPrintSettings* settings, const std::vector<std::size_t>& pages) {
  std::vector<GtkPageRange> ranges;
  for (const std::size_t page : pages) {
    const int p = static_cast<int>(page);
    if (!ranges.empty() && ranges.back().end + 1 == p) {
      ranges.back().end = p;
    } else {
      ranges.push_back({p, p});
    }
  }
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
  gtk_print_settings_set_page_ranges(settings, ranges.data(), static_cast<int>(ranges.size()));
}

std::vector<std::size_t> ConfirmedPages(GtkPrintSettings* settings, std::size_t pageCount) {
  std::vector<std::size_t> pages;
  if (gtk_print_settings_get_print_pages(settings) == GTK_PRINT_PAGES_RANGES) {
    int count = 0;
    const rtl::Unique<GtkPageRange, g_free> ranges(
        gtk_print_settings_get_page_ranges(settings, &count));
    for (int i = 0; i < count; ++i) {
      for (int p = std::max(ranges.get()[i].start, 0);
           p <= ranges.get()[i].end && static_cast<std::size_t>(p) < pageCount; ++p) {
        pages.push_back(static_cast<std::size_t>(p));
      }
    }
    if (!pages.empty()) return pages;
  }
  for (std::size_t p = 0; p < pageCount; ++p) pages.push_back(p);
  return pages;
}

// GTK's copies field stops at 999; labels may be asked for by the thousand.
void AllowThousandCopies(GtkWidget* widget, int copies) {
  if (GTK_IS_SPIN_BUTTON(widget)) {
    GtkSpinButton* spin = GTK_SPIN_BUTTON(widget);
    double low = 0, high = 0;
    gtk_spin_button_get_range(spin, &low, &high);
    if (high == 999) {  // the copies field; the page ranges are no spin buttons
      gtk_spin_button_set_range(spin, low, kMaxCopies);
      gtk_spin_button_set_value(spin, copies);
    }
    return;
  }
  if (GTK_IS_CONTAINER(widget)) {
    const rtl::UniqueList children(gtk_container_get_children(GTK_CONTAINER(widget)));
    for (GList* child = children.get(); child; child = child->next) {
      AllowThousandCopies(GTK_WIDGET(child->data), copies);
    }
  }
}

// The progress window: which label is being drawn, and a Cancel (or Escape) that abandons the
// job. It shows only when sending takes long enough to be worth watching: a label or two are gone
// before.
class Progress {
 public:
  Progress(std::string title, std::size_t total)
      : title_(std::move(title)), total_(total), started_(g_get_monotonic_time()) {}
  ~Progress() {
    if (!window_) return;
    window_.reset();
    Pump();
  }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Shows that sheet `done` of the total is being sent; false once Cancel was pressed.
  bool Step(std::size_t done) {
    if (!window_) {
      if (g_get_monotonic_time() - started_ < kDelayUs) return true;
      Show();
    }
    const std::string text =
        app::Fill(app::Tr("Label {number} of {count}"),
                  {{"number", std::to_string(done + 1)}, {"count", std::to_string(total_)}});
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar_), text.c_str());
    // A screen reader reads the count too: the bar's text is not part of its accessible.
    atk_object_set_name(gtk_widget_get_accessible(bar_), text.c_str());
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_),
                                  static_cast<double>(done) / static_cast<double>(total_));
    Pump();
    return !cancelled_;
  }

 private:
  static constexpr gint64 kDelayUs = 300'000;

  void Show() {
    window_.reset(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(GTK_WINDOW(window_.get()), title_.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(window_.get()), TRUE);
    gtk_window_set_position(GTK_WINDOW(window_.get()), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(window_.get()), FALSE);
    gtk_window_set_modal(GTK_WINDOW(window_.get()), TRUE);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_container_set_border_width(GTK_CONTAINER(column), 12);
    bar_ = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar_), TRUE);
    gtk_widget_set_size_request(bar_, 280, -1);
    gtk_box_pack_start(GTK_BOX(column), bar_, FALSE, FALSE, 0);
    GtkWidget* cancel = gtk_button_new_with_mnemonic(app::GtkText("_Cancel"));
    gtk_widget_set_halign(cancel, GTK_ALIGN_END);
    g_signal_connect(cancel, "clicked", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<Progress*>(self)->cancelled_ = true;
                     }),
                     this);
    g_signal_connect(window_.get(), "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) {
                       static_cast<Progress*>(self)->cancelled_ = true;
                       return TRUE;
                     }),
                     this);
    g_signal_connect(window_.get(), "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* key, gpointer self) {
                       if (key->keyval != GDK_KEY_Escape) return gboolean{FALSE};
                       static_cast<Progress*>(self)->cancelled_ = true;
                       return gboolean{TRUE};
                     }),
                     this);
    gtk_box_pack_start(GTK_BOX(column), cancel, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_.get()), column);
    gtk_widget_show_all(window_.get());
    Pump();
  }

  static void Pump() {
    while (gtk_events_pending()) gtk_main_iteration();
  }

  std::string title_;
  std::size_t total_;
  gint64 started_;
  rtl::UniqueWindow window_;
  GtkWidget* bar_ = nullptr;
  bool cancelled_ = false;
};

// The papers the printer's driver lists, each with the page setup that asks for it.
struct PrinterStock {
  std::vector<Stock> stock;
  std::vector<rtl::UniqueObject<GtkPageSetup>> setups;
  std::size_t defaultIndex = 0;
};

PrinterStock ListStock(GtkPrinter* printer) {
  PrinterStock list;
  const rtl::UniqueList papers(gtk_printer_list_papers(printer));
  rtl::UniqueObject<GtkPageSetup> fallback(gtk_printer_get_default_page_size(printer));
  const char* defaultName =
      fallback ? gtk_paper_size_get_name(gtk_page_setup_get_paper_size(fallback.get())) : "";
  for (GList* item = papers.get(); item; item = item->next) {
    rtl::UniqueObject<GtkPageSetup> setup(GTK_PAGE_SETUP(item->data));
    GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup.get());
    if (std::string_view(gtk_paper_size_get_name(paper)) == defaultName) {
      list.defaultIndex = list.stock.size();
    }
    list.stock.push_back({gtk_paper_size_get_name(paper),
                          Length::Mm(gtk_paper_size_get_width(paper, GTK_UNIT_MM)),
                          Length::Mm(gtk_paper_size_get_height(paper, GTK_UNIT_MM)),
                          Length::Mm(gtk_page_setup_get_left_margin(setup.get(), GTK_UNIT_MM)),
                          Length::Mm(gtk_page_setup_get_top_margin(setup.get(), GTK_UNIT_MM)),
                          Length::Mm(gtk_page_setup_get_right_margin(setup.get(), GTK_UNIT_MM)),
                          Length::Mm(gtk_page_setup_get_bottom_margin(setup.get(), GTK_UNIT_MM))});
    list.setups.push_back(std::move(setup));
  }
  return list;
}

// What CUPS is asked for as the paper: the driver's own name for a stock, else a size of our own
// in points, as GTK names it.
std::string PageSizeOption(GtkPageSetup* setup) {
  GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup);
  if (const char* name = gtk_paper_size_get_ppd_name(paper)) return name;
  // Two decimals with a point whatever the desk's locale.
  char width[G_ASCII_DTOSTR_BUF_SIZE], height[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(width, sizeof width, "%.2f", gtk_paper_size_get_width(paper, GTK_UNIT_POINTS));
  g_ascii_formatd(height, sizeof height, "%.2f", gtk_paper_size_get_height(paper, GTK_UNIT_POINTS));
  return std::string("Custom.") + width + "x" + height;
}

// A queue of GTK's CUPS back end, which numbers the jobs it sends; "Print to File" numbers none.
bool IsCupsQueue(GtkPrinter* printer) {
  return std::string_view(G_OBJECT_TYPE_NAME(printer)) == "GtkPrinterCups";
}

// The paper a job goes on: the printer's own stock when it has the label's size, either way
// round, else the label's size, else a sheet the label is placed on; and where the printer's dots
// start on it.
struct JobPaper {
  // Chosen for `first`, the first sheet's page. A file takes the label's own size; only a printer
  // has stock.
  JobPaper(GtkPrinter* printer, bool cups, const report::PreparedPage& first)
      : stock(cups ? ListStock(printer) : PrinterStock{}) {
    // CUPS is asked for the custom sizes only when the driver has no stock of the label's size.
    if (auto found = StockOfSize(first.paperWidth, first.paperHeight, stock.stock)) {
      choice = *found;
    } else {
      choice = ChoosePaper(first.paperWidth, first.paperHeight, stock.stock,
                           cups ? CupsCustomSizes(gtk_printer_get_name(printer)) : std::nullopt,
                           stock.defaultIndex);
    }
    // The driver's dots start at the corner of the area the printer can print on.
    if (choice.stock) {
      on = &stock.stock[*choice.stock];
      dotsLeft = on->left;
      dotsTop = on->top;
    } else if (double top = 0, bottom = 0, left = 0, right = 0;
               gtk_printer_get_hard_margins(printer, &top, &bottom, &left, &right)) {
      dotsTop = Length::Points(top);
      dotsLeft = Length::Points(left);
    }
  }
  JobPaper(const JobPaper&) = delete;
  JobPaper& operator=(const JobPaper&) = delete;

  const PrinterStock stock;
  PaperChoice choice;
  const Stock* on = nullptr;  // the stock chosen, if any
  Length dotsLeft, dotsTop;
};

// The driver's settings as the dialog left them, and the paper, as CUPS options.
std::vector<std::pair<std::string, std::string>> CupsJobOptions(GtkPrintSettings* settings,
                                                                GtkPageSetup* setup) {
  std::vector<std::pair<std::string, std::string>> options;
  gtk_print_settings_foreach(
      settings,
      +[](const gchar* key, const gchar* value, gpointer list) {
        const std::string_view name(key);
        if (name.starts_with("cups-") && std::string_view(value) != "gtk-ignore-value") {
          static_cast<std::vector<std::pair<std::string, std::string>>*>(list)->emplace_back(
              name.substr(5), value);
        }
      },
      &options);
  options.emplace_back("PageSize", PageSizeOption(setup));
  return options;
}

// Sends GTK's own job (a file, or another back end) and waits until it is gone: why it was
// refused, or nothing.
std::string SendGtkJob(GtkPrintJob* job) {
  struct Outcome {
    rtl::UniqueMainLoop loop;
    std::string error;
  } outcome{rtl::UniqueMainLoop(g_main_loop_new(nullptr, FALSE)), {}};
  gtk_print_job_send(
      job,
      +[](GtkPrintJob*, gpointer data, const GError* sendError) {
        auto* outcome = static_cast<Outcome*>(data);
        if (sendError) outcome->error = sendError->message;
        g_main_loop_quit(outcome->loop.get());
      },
      &outcome, nullptr);
  g_main_loop_run(outcome.loop.get());
  return outcome.error;
}

}  // namespace

GtkPrintUi::GtkPrintUi(app::Ui& ui, std::string caption) : ui_(ui), caption_(std::move(caption)) {}

GtkPrintUi::~GtkPrintUi() {
  Forget();
}

void GtkPrintUi::Forget() {
  dialog_.reset();
  printer_.reset();
  settings_.reset();
  pageSetup_.reset();
}

void GtkPrintUi::ListPrinters() {
  printers_ = std::async(std::launch::async, CupsPrinters);
}

std::optional<Choice> GtkPrintUi::ShowDialog(const DialogRequest& request, std::size_t pageCount) {
  Forget();
  // Without a printer there is nothing to choose: a person pressing Enter out of habit must not
  // get a file instead of a label.
  const PrinterList printers = printers_.valid() ? printers_.get() : CupsPrinters();
  if (printers.names.empty()) {
    ui_.ShowMessage(caption_,
                    app::Tr("No printer is installed.\nAdd one in the desk's printer settings, "
                            "then print the label again."),
                    {});
    return std::nullopt;
  }
  std::string printer = ChoosePrinter(request.printer, printers.names, printers.defaultName);
  if (printer.empty()) printer = printers.names.front();

  rtl::UniqueObject<GtkPrintSettings> settings(gtk_print_settings_new());
  gtk_print_settings_set_printer(settings.get(), printer.c_str());
  gtk_print_settings_set_n_copies(settings.get(), request.copies);
  gtk_print_settings_set_collate(settings.get(), request.collate);
  if (!request.pageNumbers.empty()) {
    SetPageRanges(settings.get(), PageList(request.pageNumbers, pageCount));
  }
  // Print to File: a PDF named after the label, in the documents folder.
  const std::string folder = DocumentsFolder();
  const std::string base = request.fileName.substr(0, request.fileName.rfind('.'));
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_DIR, FileUri(folder).c_str());
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME, base.c_str());
  gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI,
                         FileUri(folder + "/" + request.fileName).c_str());

  // The paper is the label's, without margins, so nothing is scaled or moved.
  rtl::UniqueObject<GtkPageSetup> pageSetup(gtk_page_setup_new());
  if (request.paperWidth > Length() && request.paperHeight > Length()) {
    const rtl::UniquePaperSize paper(
        gtk_paper_size_new_custom("quenlap-label", app::Tr("Label"), request.paperWidth.InMm(),
                                  request.paperHeight.InMm(), GTK_UNIT_MM));
    gtk_page_setup_set_paper_size(pageSetup.get(), paper.get());
  }
  for (auto set : {gtk_page_setup_set_top_margin, gtk_page_setup_set_bottom_margin,
                   gtk_page_setup_set_left_margin, gtk_page_setup_set_right_margin}) {
    set(pageSetup.get(), 0, GTK_UNIT_MM);
  }

  GtkWidget* dialog = gtk_print_unix_dialog_new(app::Tr("Print label"), nullptr);
  GtkPrintUnixDialog* unix = GTK_PRINT_UNIX_DIALOG(dialog);
  gtk_print_unix_dialog_set_settings(unix, settings.get());
  gtk_print_unix_dialog_set_page_setup(unix, pageSetup.get());
  gtk_print_unix_dialog_set_embed_page_setup(unix, FALSE);
  // Copies and collation are ours: every copy is drawn, so each can carry its own copy name and
  // printers that ignore a copy count still print them all.
  gtk_print_unix_dialog_set_manual_capabilities(
      unix,
      static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE |
                                        GTK_PRINT_CAPABILITY_GENERATE_PDF));
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  AllowThousandCopies(dialog, request.copies);
  std::optional<LabelTab> tab;
  if (request.pages && !request.pages->empty()) tab.emplace(unix, *request.pages, request.copyName);

  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  std::optional<Choice> choice;
  if (response == GTK_RESPONSE_OK) {
    printer_ = rtl::AddRef(gtk_print_unix_dialog_get_selected_printer(unix));
    settings_.reset(gtk_print_unix_dialog_get_settings(unix));
    pageSetup_ = rtl::AddRef(gtk_print_unix_dialog_get_page_setup(unix));
    if (printer_ && settings_ && pageSetup_) {
      choice.emplace();
      choice->copies = std::max(gtk_print_settings_get_n_copies(settings_.get()), 1);
      choice->collate = gtk_print_settings_get_collate(settings_.get());
      choice->pages = ConfirmedPages(settings_.get(), pageCount);
      // The printer's dots: its driver's resolution as the dialog leaves it (the driver's default
      // unless the person changed it), else GTK's, else what CUPS says of the queue. A file or a
      // printer that tells nothing gets exact vectors.
      int dpi = 0;
      if (const char* driver = gtk_print_settings_get(settings_.get(), "cups-Resolution")) {
        dpi = ResolutionDpi(driver);
      }
      if (dpi <= 0 && gtk_print_settings_has_key(settings_.get(), GTK_PRINT_SETTINGS_RESOLUTION)) {
        dpi = gtk_print_settings_get_resolution(settings_.get());
      }
      if (dpi <= 0 && !gtk_printer_is_virtual(printer_.get())) {
        dpi = CupsResolution(gtk_printer_get_name(printer_.get()));
      }
      choice->pixelsPerUnit = dpi > 0 ? rtl::DotsPerUnit(dpi) : 0;
    }
  }
  // Gone from the screen at once; taking its many widgets apart waits until the label is sent.
  gtk_widget_hide(dialog);
  gdk_display_flush(gdk_display_get_default());
  dialog_.reset(dialog);
  return choice;
}

SendResult GtkPrintUi::Send(const std::string& title, const std::vector<Sheet>& sheets,
                            const Choice& choice) {
  if (!printer_ || !settings_ || !pageSetup_) return SendResult::Failed;
  // The document holds every copy already: the printer is asked for one.
  rtl::UniqueObject<GtkPrintSettings> settings(gtk_print_settings_copy(settings_.get()));
  gtk_print_settings_set_n_copies(settings.get(), 1);
  gtk_print_settings_set_collate(settings.get(), FALSE);
  gtk_print_settings_set_print_pages(settings.get(), GTK_PRINT_PAGES_ALL);
  // Dots are placed exactly: nothing on the way may fit the page to the paper.
  gtk_print_settings_set(settings.get(), "cups-print-scaling", "none");

  const bool cups = IsCupsQueue(printer_.get());
  const JobPaper paper(printer_.get(), cups, *sheets.front().page);
  GtkPageSetup* jobSetup =
      paper.choice.stock ? paper.stock.setups[*paper.choice.stock].get() : pageSetup_.get();
  // A CUPS queue gets a PDF of our own, handed to CUPS at once; a file (or another back end) gets
  // what GTK makes for it.
  rtl::UniqueObject<GtkPrintJob> job;
  std::string pdf;
  cairo_surface_t* surface = nullptr;
  if (!cups) {
    job.reset(gtk_print_job_new(title.c_str(), printer_.get(), settings.get(), jobSetup));
    GError* rawError = nullptr;
    surface = gtk_print_job_get_surface(job.get(), &rawError);
    rtl::UniqueError error(rawError);
    if (!surface) {
      ui_.ShowMessage(caption_,
                      app::Fill(app::Tr("The printer cannot take the label: {reason}."),
                                {{"reason", error ? error->message : "no drawing surface"}}),
                      {});
      return SendResult::Failed;
    }
  }
  {
    // Translators: {label} is the job's name ("label 1001"), {printer} the queue's name.
    const char* heading = app::Tr("Printing {label} on {printer}");
    const char* queue = gtk_printer_get_name(printer_.get());
    Progress progress(app::Fill(heading, {{"label", title}, {"printer", queue}}), sheets.size());
    render::PictureCache pictures;  // each picture decoded once for every sheet
    auto next = [&](std::size_t i) {
      std::optional<render::DocumentPage> sheet;
      if (!progress.Step(i)) return sheet;  // the job is dropped unsent
      const report::PreparedPage& page = *sheets[i].page;
      sheet.emplace();
      sheet->page = &page;
      sheet->width = paper.on ? paper.on->width : page.paperWidth;
      sheet->height = paper.on ? paper.on->height : page.paperHeight;
      sheet->left = paper.choice.left;
      sheet->top = paper.choice.top;
      sheet->turned = paper.choice.turned;
      sheet->options = {choice.pixelsPerUnit, paper.dotsLeft, paper.dotsTop, sheets[i].copyName,
                        &pictures};
      return sheet;
    };
    std::string failure;  // why the label could not be drawn
    if (cups) {
      std::optional<render::PdfFile> written = render::WritePdfDocument(sheets.size(), next);
      if (!written) return SendResult::Cancelled;
      failure = written->status.Why();
      pdf = std::move(written->bytes);
    } else {
      rtl::UniqueCairo cr(cairo_create(surface));
      if (!render::DrawDocument(cr.get(), sheets.size(), next)) return SendResult::Cancelled;
      if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
        failure = cairo_status_to_string(cairo_status(cr.get()));
      }
    }
    if (!failure.empty()) {
      ui_.ShowMessage(caption_,
                      app::Fill(app::Tr("The label could not be drawn for the printer: {reason}."),
                                {{"reason", failure}}),
                      {});
      return SendResult::Failed;
    }
    if (!pictures.Problems().empty()) ui_.ShowMessage(caption_, pictures.Problems().Message(), {});
  }
  if (cups) {
    if (CupsPrint(gtk_printer_get_name(printer_.get()), title, pdf,
                  CupsJobOptions(settings.get(), jobSetup)) == 0) {
      // A queue that does not accept jobs, or not from this user.
      ui_.ShowMessage(caption_,
                      app::Tr("The printer refused the label: the print system took no job."), {});
      return SendResult::Failed;
    }
    return SendResult::Sent;
  }
  cairo_surface_finish(surface);
  if (const std::string error = SendGtkJob(job.get()); !error.empty()) {
    ui_.ShowMessage(
        caption_,
        app::Fill(app::Tr("The printer refused the label: {reason}."), {{"reason", error}}), {});
    return SendResult::Failed;
  }
  return SendResult::Sent;
}

}  // namespace quenlap::print
