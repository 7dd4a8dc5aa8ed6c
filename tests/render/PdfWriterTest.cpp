// PDFs from our own writer, read back by poppler's tools: what a PDF reader, CUPS and a printer's
// rasterizer see.
#include "render/PdfWriter.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CLocale.h"
#include "render/Renderer.h"

namespace quenlap::render {
namespace {

struct Ran {
  std::string out, err;
};

// `command` run by the shell, with what it printed on each stream.
Ran RunTool(const std::string& command) {
  const std::string errPath =
      std::filesystem::temp_directory_path() / ("quenlap-pdf-test-err-" + std::to_string(getpid()));
  Ran ran;
  if (std::FILE* pipe = popen((command + " 2>" + errPath).c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      ran.out.append(buffer, n);
    }
    pclose(pipe);
  }
  std::ifstream err(errPath);
  std::ostringstream text;
  text << err.rdbuf();
  ran.err = text.str();
  std::filesystem::remove(errPath);
  return ran;
}

report::PreparedObject Text(const std::string& text, double left, double top) {
  report::PreparedObject object;
  object.view.kind = report::ViewKind::Memo;
  object.view.left = left;
  object.view.top = top;
  object.view.width = 300;
  object.view.height = 30;
  object.view.font.height = -20;
  object.text = text;
  return object;
}

report::PreparedPage Page(std::vector<report::PreparedObject> objects) {
  report::PreparedPage page;
  page.paperWidth = rtl::Length::Units(400);
  page.paperHeight = rtl::Length::Units(100);
  page.objects = std::move(objects);
  return page;
}

// The dark pixels of each column band of the page at 96 dpi, from pdftoppm's greys.
std::vector<int> InkByColumn(const std::string& pdf, int bands) {
  const Ran ppm = RunTool("pdftoppm -r 96 -gray '" + pdf + "'");
  std::istringstream in(ppm.out);
  std::string magic;
  int width = 0, height = 0, maxValue = 0;
  in >> magic >> width >> height >> maxValue;
  in.get();
  std::vector<int> ink(bands, 0);
  if (magic != "P5" || width <= 0) return ink;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int grey = in.get();
      if (grey >= 0 && grey < 128) ++ink[x * bands / width];
    }
  }
  return ink;
}

class PdfWriterTest : public ::testing::Test {
 protected:
  // Pango, cairo and fontconfig keep fonts for the process; they let them go here so that the
  // leak checker sees only what the code under test keeps.
  static void TearDownTestSuite() {
    pango_cairo_font_map_set_default(nullptr);
    cairo_debug_reset_static_data();
    FcFini();
  }
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() / ("quenlap-pdf-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::string Path(const std::string& name) const { return folder_ / name; }
  std::filesystem::path folder_;
};

// The font subsets live as long as the process: a later label with glyphs the earlier ones did
// not use must carry them, or a reader draws nothing where they stand.
TEST_F(PdfWriterTest, ALaterLabelCarriesTheGlyphsItAddsToAFace) {
  ASSERT_EQ(WritePdf({Page({Text("AAAA", 10, 10)})}, Path("first.pdf")).Why(), "");
  const std::string later = "Zebu \u00d1and\u00fa 0123456789";
  ASSERT_EQ(WritePdf({Page({Text(later, 10, 10)})}, Path("later.pdf")).Why(), "");
  ASSERT_EQ(WritePdf({Page({Text("AAAA", 10, 10)})}, Path("again.pdf")).Why(), "");

  const Ran fonts = RunTool("pdffonts '" + Path("later.pdf") + "'");
  EXPECT_NE(fonts.out.find("CID TrueType"), std::string::npos) << fonts.out;
  EXPECT_EQ(RunTool("pdftotext '" + Path("later.pdf") + "' -").out.substr(0, later.size() + 1),
            later + "\n");
  EXPECT_EQ(RunTool("pdftotext '" + Path("again.pdf") + "' -").out.substr(0, 5), "AAAA\n");
  // Ink all along the text (20 to 200 units): the digits at its end are drawn too.
  const std::vector<int> ink = InkByColumn(Path("later.pdf"), 20);
  for (int band = 1; band < 10; ++band) EXPECT_GT(ink[band], 5) << "band " << band;
}

// Numbers go into the PDF with a point whatever the desk's locale, and the file reads without a
// complaint from poppler.
TEST_F(PdfWriterTest, AFileReadsCleanlyUnderACommaDecimalLocale) {
  for (const char* locale : kCommaDecimalLocales) {
    const ScopedCLocale desk(locale);
    ASSERT_TRUE(desk.CommaDecimal()) << locale;
    report::PreparedObject frame = Text("12,5 mm", 10.5, 20.25);
    frame.view.frame.typ = 15;
    frame.view.frame.left.width = frame.view.frame.top.width = 1.5;
    frame.view.frame.right.width = frame.view.frame.bottom.width = 1.5;
    frame.view.memo.rotation = 90;
    frame.view.height = 70;
    ASSERT_EQ(
        WritePdf({Page({frame, Text("Ma\u00dfe 3,25", 120.3, 10.7)})}, Path("desk.pdf")).Why(), "");
    const Ran drawn = RunTool("pdftoppm -r 72 '" + Path("desk.pdf") + "' '" + Path("desk") + "'");
    EXPECT_EQ(drawn.err, "") << locale;
    const std::string text = RunTool("pdftotext '" + Path("desk.pdf") + "' -").out;
    EXPECT_NE(text.find("Ma\u00dfe 3,25"), std::string::npos) << text;
    EXPECT_NE(text.find("12,5"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace quenlap::render
