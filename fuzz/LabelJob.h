// The label job's engine for the fuzz targets: the form as the job makes it, with a filled record
// table, and the prepared pages drawn into an in-memory PDF and a small PNG.
#pragma once

#include <cairo-pdf.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "UnitMain.h"
#include "app/Application.h"
#include "app/Ui.h"
#include "print/PrintUi.h"
#include "render/Renderer.h"
#include "rtl/Handles.h"
#include "rtl/Utf8.h"

namespace quenlap::fuzz {

// Shows nothing, but holds every shown text to what a message box can show.
class CheckingUi final : public app::Ui {
 public:
  void ShowError(const std::string&, const std::string& text, const std::string& detail) override {
    Check(text);
    Check(detail);
  }
  void ShowMessage(const std::string&, const std::string& text,
                   const std::string& detail) override {
    Check(text);
    Check(detail);
  }
  std::optional<std::string> AskPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }

 private:
  static void Check(const std::string& text) {
    if (text.size() > 64 * 1024 || !rtl::IsValidUtf8(text)) std::abort();
  }
};

struct LabelJob {
  CheckingUi ui;
  app::Application application{"/nonexistent/quenlap", {"quenlap"}, ui};
  print::HeadlessPrintUi printUi;
  TForm1 form{application, printUi, TForm1::Creation::ComponentsOnly};

  // A small part of the job's script budget: a runaway script stops the same way, in a fraction
  // of the time the sanitizers take for the whole budget.
  LabelJob() {
    form.frxReport1.SetScriptLimits({20'000, 100, 4 << 20});
    // An inherited input's parent is the input again as a report of its own, so both sides
    // of the merge are the fuzzer's.
    form.frxReport1.LoadParent = [this](const std::string&) {
      std::string parent(input_);
      if (const auto at = parent.find("ParentReport="); at != std::string::npos) parent[at] = 'X';
      if (const auto at = parent.find("<inherited"); at != std::string::npos) {
        parent.replace(at, 10, "<TfrxReport");
      }
      if (const auto at = parent.rfind("</inherited>"); at != std::string::npos) {
        parent.replace(at, 12, "</TfrxReport>");
      }
      return report::ParentFile{std::move(parent), ""};
    };
  }

  // The job's own steps: load, fill the table from the record, prepare twice; then draws what
  // was prepared.
  void Run(std::string_view templateBytes) {
    input_ = templateBytes;
    if (!form.PrepareLabel(
            templateBytes, [] { return std::string(kRecord); }, "2"))
      return;
    const auto& pages = form.frxReport1.PreparedPages();
    if (!pages.empty()) Render(pages, form.frxReport1.CopyName(1));
  }

 private:
  std::string_view input_;
  static constexpr const char* kRecord =
      R"({"pat_firstname":"José","pat_lastname":"Núñez","age":"45","study_date":"2026-12-11",)"
      R"("usr_firstname":"Ana","usr_lastname":"Gómez","proc_desc":"RODILLA","rep_euid":"R-1",)"
      R"("pat_iuid":"HC-7","rep_modality":"MR"})";

  static cairo_status_t Discard(void*, const unsigned char*, unsigned int) {
    return CAIRO_STATUS_SUCCESS;
  }

  // A context in error draws nothing more: the rest of the label would be missing.
  static void Check(cairo_t* cr) {
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
      std::fprintf(stderr, "drawing failed: %s\n", cairo_status_to_string(cairo_status(cr)));
      std::abort();
    }
  }

  static void Render(const std::vector<report::PreparedPage>& pages, const std::string& copyName) {
    render::PictureCache pictures;
    render::RenderOptions shared;
    shared.copyName = copyName;
    shared.pictures = &pictures;
    // Our PDF writer, as the job's PDFs are written; and cairo's, which writes where ours cannot.
    const std::optional<render::PdfFile> own =
        render::WritePdfDocument(pages.size(), [&](std::size_t i) {
          return std::optional(render::DocumentPage{
              &pages[i], pages[i].paperWidth, pages[i].paperHeight, {}, {}, false, shared});
        });
    if (!own) std::abort();  // nothing cancels this document
    rtl::UniqueSurface pdf(cairo_pdf_surface_create_for_stream(Discard, nullptr, 100, 100));
    rtl::UniqueCairo cr(cairo_create(pdf.get()));
    for (const report::PreparedPage& page : pages) {
      cairo_save(cr.get());
      cairo_scale(cr.get(), 0.75, 0.75);  // points per report unit
      render::DrawPage(cr.get(), page, shared);
      cairo_restore(cr.get());
      cairo_show_page(cr.get());
    }
    Check(cr.get());
    cr.reset();
    cairo_surface_finish(pdf.get());

    rtl::UniqueSurface png(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64));
    cr.reset(cairo_create(png.get()));
    cairo_scale(cr.get(), 0.25, 0.25);
    render::RenderOptions options;
    options.pixelsPerUnit = 0.25;
    options.copyName = copyName;
    options.pictures = &pictures;
    render::DrawPage(cr.get(), pages.front(), options);
    Check(cr.get());
    cr.reset();
    cairo_surface_write_to_png_stream(png.get(), Discard, nullptr);
  }
};

}  // namespace quenlap::fuzz
