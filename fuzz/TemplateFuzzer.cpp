// A label template through the job's engine: read, prepared twice with a filled record table,
// drawn into an in-memory PDF and a small PNG.
#include <cairo-pdf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "UnitMain.h"
#include "app/Application.h"
#include "app/Ui.h"
#include "print/PrintUi.h"
#include "render/Handles.h"
#include "render/Renderer.h"
#include "rtl/Utf8.h"

namespace {

using namespace quenlap;

// Shows nothing, but holds every shown text to what a message box can show.
class CheckingUi final : public app::Ui {
 public:
  void ShowError(const std::string&, const std::string& text) override { Check(text); }
  void ShowMessage(const std::string&, const std::string& text) override { Check(text); }
  std::optional<std::string> AskPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }

 private:
  static void Check(const std::string& text) {
    if (text.size() > 64 * 1024 || !rtl::IsValidUtf8(text)) std::abort();
  }
};

struct Job {
  CheckingUi ui;
  app::Application application{"/nonexistent/quenlap", {"quenlap"}, ui};
  print::HeadlessPrintUi printUi;
  TForm1 form{application, printUi, TForm1::Creation::ComponentsOnly};
};

constexpr const char* kRecord =
    R"({"pat_firstname":"José","pat_lastname":"Núñez","age":"45","study_date":"2026-12-11",)"
    R"("usr_firstname":"Ana","usr_lastname":"Gómez","proc_desc":"RODILLA","rep_euid":"R-1",)"
    R"("pat_iuid":"HC-7","rep_modality":"MR"})";

cairo_status_t Discard(void*, const unsigned char*, unsigned int) {
  return CAIRO_STATUS_SUCCESS;
}

void Render(const std::vector<report::PreparedPage>& pages, const std::string& copyName) {
  render::UniqueSurface pdf(cairo_pdf_surface_create_for_stream(Discard, nullptr, 100, 100));
  render::UniqueCairo cr(cairo_create(pdf.get()));
  render::PictureCache pictures;
  render::RenderOptions shared;
  shared.copyName = copyName;
  shared.pictures = &pictures;
  for (const report::PreparedPage& page : pages) {
    cairo_save(cr.get());
    cairo_scale(cr.get(), 0.75, 0.75);  // points per report unit
    render::DrawPage(cr.get(), page, shared);
    cairo_restore(cr.get());
    cairo_show_page(cr.get());
  }
  cr.reset();
  cairo_surface_finish(pdf.get());

  render::UniqueSurface png(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 64, 64));
  cr.reset(cairo_create(png.get()));
  cairo_scale(cr.get(), 0.25, 0.25);
  render::RenderOptions options;
  options.pixelsPerUnit = 0.25;
  options.copyName = copyName;
  options.pictures = &pictures;
  render::DrawPage(cr.get(), pages.front(), options);
  cr.reset();
  cairo_surface_write_to_png_stream(png.get(), Discard, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Job& job = *new Job;
  // The job's own steps: load, fill the table from the record, prepare twice.
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!job.form.PrepareLabel(
          bytes, [] { return std::string(kRecord); }, "2"))
    return 0;
  const auto& pages = job.form.frxReport1.PreparedPages();
  if (!pages.empty()) Render(pages, job.form.frxReport1.CopyName(1));
  return 0;
}
