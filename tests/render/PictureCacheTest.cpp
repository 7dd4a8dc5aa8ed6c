#include "render/PictureCache.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/Renderer.h"
#include "rtl/Handles.h"

namespace quenlap::render {
namespace {

void Append32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

void Chunk(std::string& png, const char* kind, const std::string& body) {
  Append32(png, static_cast<std::uint32_t>(body.size()));
  const std::string typed = kind + body;
  png += typed;
  Append32(png, static_cast<std::uint32_t>(
                    crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size())));
}

// A PNG of one colour: 1-bit grey (`rgb` empty; 0 black, 255 white) or 8-bit RGB. A large picture
// of one colour packs into a few kilobytes, as in a picture bomb.
std::string Png(std::uint32_t width, std::uint32_t height, std::string rgb = "") {
  std::string header;
  Append32(header, width);
  Append32(header, height);
  header += rgb.empty() ? std::string("\x01\x00\x00\x00\x00", 5) : std::string("\x08\x02\0\0\0", 5);
  const std::string row =
      std::string(1, '\0') + (rgb.empty() ? std::string((width + 7) / 8, '\0') : [&] {
        std::string r;
        for (std::uint32_t x = 0; x < width; ++x) r += rgb;
        return r;
      }());
  z_stream z{};
  deflateInit(&z, Z_BEST_SPEED);
  std::string compressed;
  std::vector<unsigned char> out(1 << 16);
  for (std::uint32_t y = 0; y <= height; ++y) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.data()));
    z.avail_in = y < height ? static_cast<uInt>(row.size()) : 0;
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
      compressed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png = "\x89PNG\r\n\x1a\n";
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", compressed);
  Chunk(png, "IEND", "");
  return png;
}

report::PreparedObject Picture(const std::string& name, const std::string& bytes, double left) {
  report::PreparedObject object;
  object.view.kind = report::ViewKind::Picture;
  object.view.name = name;
  object.view.picture.image = report::MakeImage(bytes);
  object.view.left = left;
  object.view.width = 40;
  object.view.height = 40;
  return object;
}

struct Output {
  std::vector<std::string> problems;
  std::string error;
  std::uint32_t at[2] = {0, 0};  // near the top of the picture and of the red one
};

// One page, 96 dpi: the picture under test at the left, a small red one at the right.
Output DrawToPng(const report::PreparedObject& picture) {
  report::PreparedPage page;
  page.paperWidth = rtl::Length::Mm(50);
  page.paperHeight = rtl::Length::Mm(20);
  page.objects.push_back(picture);
  page.objects.push_back(Picture("Red", Png(4, 4, std::string("\xff\0\0", 3)), 100));
  const std::string path = testing::TempDir() + "picture-" + std::to_string(getpid()) + ".png";
  Output output;
  output.error = WritePng(page, path, 96, "", &output.problems).Why();
  rtl::UniqueSurface image(cairo_image_surface_create_from_png(path.c_str()));
  std::filesystem::remove(path);
  if (cairo_surface_status(image.get()) != CAIRO_STATUS_SUCCESS) return output;
  const unsigned char* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  const int x[] = {20, 120};
  for (int i = 0; i < 2; ++i) {
    output.at[i] = *reinterpret_cast<const std::uint32_t*>(data + 5 * stride + x[i] * 4) & 0xFFFFFF;
  }
  return output;
}

Output DrawToPng(const std::string& bytes) {
  return DrawToPng(Picture("P", bytes, 0));
}

class PictureCacheTest : public testing::Test {
 protected:
  // Drawing a page starts pango, cairo and fontconfig, which keep fonts for the process; they let
  // them go here so that the leak checker sees only what the code under test keeps.
  static void TearDownTestSuite() {
    pango_cairo_font_map_set_default(nullptr);
    cairo_debug_reset_static_data();
    FcFini();
  }
};

constexpr std::uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF, kRed = 0xFF0000;

TEST_F(PictureCacheTest, RefusesPicturesTooLargeBeforeDecodingThem) {
  struct Row {
    std::string bytes;
    std::string problem;  // empty: drawn
    const char* why;
  };
  const std::string tooLarge = "; a picture may have 8000 pixels a side and 25 megapixels";
  const Row rows[] = {
      {Png(20000, 20000), "is 20000 by 20000 pixels" + tooLarge,
       "a 1-bit picture bomb: 3 GB decoded from a few kilobytes"},
      {Png(8001, 1), "is 8001 by 1 pixels" + tooLarge, "one side too long"},
      {Png(5000, 5001), "is 5000 by 5001 pixels" + tooLarge, "too many pixels"},
      {Png(8000, 3125), "", "8000 a side and 25 megapixels are drawn"},
      {"#define p_width 8\n#define p_height 8\nstatic char p_bits[] = {0,0,0,0,0,0,0,0};\n",
       "is not a JPEG, PNG, BMP or GIF image", "other formats the loaders know are not read"},
      {Png(10, 10).substr(0, 40), "cannot be read", "a damaged picture"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].why);
    const Output output = DrawToPng(rows[i].bytes);
    EXPECT_EQ(output.error, "");
    EXPECT_EQ(output.at[1], kRed) << "the other picture is drawn";
    if (rows[i].problem.empty()) {
      EXPECT_TRUE(output.problems.empty());
      EXPECT_EQ(output.at[0], kBlack);
    } else {
      EXPECT_EQ(output.problems, std::vector<std::string>{"The picture \"P\" " + rows[i].problem +
                                                          "; it is left out."});
      EXPECT_EQ(output.at[0], kWhite);
    }
  }
}

// A stretched picture in a box without width or height would scale by zero, which breaks the
// drawing context: nothing after it would be drawn (and cairo would hand out a source it never
// frees).
TEST_F(PictureCacheTest, StretchedPicturesInAnEmptyBoxLeaveTheRestDrawn) {
  struct Row {
    double width, height;
    bool keepAspectRatio;
  } rows[] = {{40, 0, true}, {40, 0, false}, {0, 40, true}, {0, 0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << " by " << row.height);
    report::PreparedObject p = Picture("P", Png(4, 3), 0);
    p.view.width = row.width;
    p.view.height = row.height;
    p.view.picture.stretched = true;
    p.view.picture.keepAspectRatio = row.keepAspectRatio;
    p.view.picture.center = true;
    const Output output = DrawToPng(p);
    EXPECT_EQ(output.error, "");
    EXPECT_TRUE(output.problems.empty());
    EXPECT_EQ(output.at[0], kWhite);
    EXPECT_EQ(output.at[1], kRed) << "the picture after it is drawn";
  }
}

TEST_F(PictureCacheTest, DecodesEachPictureOncePerPageSetWithinOneBudget) {
  // The same bytes on every page of a page set: decoded, or refused, once.
  std::vector<report::PreparedPage> pages(3);
  for (report::PreparedPage& page : pages) {
    page.paperWidth = page.paperHeight = rtl::Length::Mm(20);
    page.objects.push_back(Picture("Bomb", Png(9000, 9000), 0));
    page.objects.push_back(Picture("Bomb", Png(9000, 9000), 40));
  }
  const std::string path = testing::TempDir() + "pictures-" + std::to_string(getpid()) + ".pdf";
  std::vector<std::string> problems;
  EXPECT_EQ(WritePdf(pages, path, "", &problems).Why(), "");
  EXPECT_EQ(problems.size(), 1u);

  // A template may hold thousands of different pictures that cannot be shown: one short message.
  report::PreparedPage many;
  many.paperWidth = many.paperHeight = rtl::Length::Mm(20);
  for (int i = 0; i < 30; ++i) {
    many.objects.push_back(Picture("X" + std::to_string(i), "no picture " + std::to_string(i), 0));
  }
  problems.clear();
  EXPECT_EQ(WritePdf({many}, path, "", &problems).Why(), "");
  std::filesystem::remove(path);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0].substr(0, problems[0].find('\n')),
            "The picture \"X0\" is not a JPEG, PNG, BMP or GIF image; it is left out.");
  EXPECT_EQ(problems[0].substr(problems[0].rfind('\n') + 1), "and 10 more.");

  // Pictures that pass one by one still share the page set's 50 megapixels.
  PictureCache cache;
  const std::string first = Png(4000, 4000), second = Png(4000, 4000, "\x10\x20\x30");
  const report::View a = Picture("A", first, 0).view, b = Picture("B", second, 0).view;
  const report::View againA = Picture("A2", first, 0).view,
                     c = Picture("C", Png(2001, 1000), 0).view;
  const report::View d = Picture("D", Png(4000, 4000, "\x11\x22\x33"), 0).view;
  ASSERT_NE(cache.Get(a), nullptr);
  EXPECT_EQ(cache.Get(againA), cache.Get(a)) << "the same bytes, decoded once";
  ASSERT_NE(cache.Get(b), nullptr);
  ASSERT_NE(cache.Get(d), nullptr);
  EXPECT_EQ(cache.Get(c), nullptr);
  EXPECT_EQ(cache.Problems().Message(),
            std::string{"The picture \"C\" (2001 by 1000 pixels) goes past the 50 "
                        "megapixels the label's pictures may have; it is left out."});

  // The next page set (the next label) counts what it draws anew, whether its pictures were
  // decoded before or not.
  PictureCache next;
  for (const report::View* view : {&a, &b, &d}) ASSERT_NE(next.Get(*view), nullptr);
  EXPECT_NE(next.Get(b), next.Get(d)) << "pictures of other bytes";
  EXPECT_EQ(next.Get(c), nullptr);
  EXPECT_EQ(next.Problems().Message(), cache.Problems().Message());
}

TEST_F(PictureCacheTest, PngPagesAreBoundedByTheirPixels) {
  report::PreparedPage page;
  page.paperWidth = page.paperHeight = rtl::Length::Mm(2600);  // 2.6 m square: 3.7 GB at 600 dpi
  const std::string path = testing::TempDir() + "huge-" + std::to_string(getpid()) + ".png";
  const rtl::Status tooLarge = WritePng(page, path, 600);
  EXPECT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.Why(),
            "the page would be 61417 by 61417 pixels at 600 dpi; at most 100 megapixels are "
            "written");
  EXPECT_FALSE(std::filesystem::exists(path));
  page.paperWidth = rtl::Length::Mm(1e300);
  EXPECT_NE(WritePng(page, path, 96).Why().find("at most 100 megapixels"), std::string::npos);
  page.paperWidth = rtl::Length::Mm(-1e300);  // no page at all: one pixel wide
  EXPECT_TRUE(WritePng(page, path, 96));
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace quenlap::render
