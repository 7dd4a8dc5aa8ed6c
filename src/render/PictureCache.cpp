#include "render/PictureCache.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

namespace quenlap::render {

namespace {

// What the loader says of the picture before it decodes any pixel.
struct Announced {
  int width = 0, height = 0;
  double budget = 0;    // pixels the page set may still decode
  std::string refusal;  // why the picture is not decoded; empty when it is
};

// The loader for the picture's format by its signature. The loaders installed read many more
// formats, some seldom used and little tried; templates hold JPEG, PNG and BMP pictures, and now
// and then a GIF.
const char* LoaderFor(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xD8\xFF")) return "jpeg";
  if (bytes.starts_with("\x89PNG")) return "png";
  if (bytes.starts_with("BM")) return "bmp";
  if (bytes.starts_with("GIF8")) return "gif";
  return nullptr;
}

}  // namespace

int JpegComponents(std::string_view bytes, int width, int height) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t at = 2;  // past the start of image
  while (at + 4 <= bytes.size() && byte(at) == 0xFF) {
    const unsigned marker = byte(at + 1);
    const std::size_t length = byte(at + 2) << 8 | byte(at + 3);
    if (marker >= 0xC0 && marker <= 0xC2) {
      if (at + 10 > bytes.size()) return 0;
      const int h = byte(at + 5) << 8 | byte(at + 6), w = byte(at + 7) << 8 | byte(at + 8);
      const int components = byte(at + 9);
      if (byte(at + 4) != 8 || w != width || h != height) return 0;
      if (at + 10 + 3 * static_cast<std::size_t>(components) > bytes.size()) return 0;
      // Components named R, G and B are read as RGB by our decoder and as YCbCr by a PDF's.
      if (components == 3 && byte(at + 10) == 'R' && byte(at + 13) == 'G' && byte(at + 16) == 'B') {
        return 0;
      }
      return components;
    }
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // Tables (Huffman, arithmetic, reserved) may come before the frame; any other frame type,
    // or a scan or marker without a length before the frame, is not taken as it is.
    const bool table = marker == 0xC4 || marker == 0xC8 || marker == 0xCC;
    if ((marker >= 0xC3 && marker <= 0xCF && !table) || (marker >= 0xD0 && marker <= 0xDA) ||
        length < 2) {
      return 0;
    }
    at += 2 + length;
  }
  return 0;
}

namespace {

// A PDF holds a JPEG as it is: its printer decodes the same bytes we did, and the picture is not
// compressed again for every label. CMYK and the rarer coding types are left to cairo's own.
void KeepJpeg(cairo_surface_t* surface, const std::string& bytes) {
  const int components = JpegComponents(bytes, cairo_image_surface_get_width(surface),
                                        cairo_image_surface_get_height(surface));
  if (components != 1 && components != 3) return;
  auto* kept = new std::string(bytes);
  const cairo_status_t status = cairo_surface_set_mime_data(
      surface, CAIRO_MIME_TYPE_JPEG, reinterpret_cast<const unsigned char*>(kept->data()),
      kept->size(), +[](void* data) { delete static_cast<std::string*>(data); }, kept);
  if (status != CAIRO_STATUS_SUCCESS) delete kept;  // cairo took nothing
}

std::string Megapixels(double pixels) {
  return std::to_string(static_cast<long>(pixels / 1e6)) + " megapixels";
}

// Why a picture of this size is not decoded when `budget` pixels are left; empty when it is.
std::string Refusal(int width, int height, double budget) {
  const double pixels = static_cast<double>(width) * height;
  const std::string size = std::to_string(width) + " by " + std::to_string(height) + " pixels";
  if (width > PictureCache::kMaxSide || height > PictureCache::kMaxSide ||
      pixels > PictureCache::kMaxPixels) {
    return "is " + size + "; a picture may have " + std::to_string(PictureCache::kMaxSide) +
           " pixels a side and " + Megapixels(PictureCache::kMaxPixels);
  }
  if (pixels > budget) {
    return "(" + size + ") goes past the " + Megapixels(PictureCache::kMaxTotalPixels) +
           " the label's pictures may have";
  }
  return "";
}

void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  Announced& announced = *static_cast<Announced*>(data);
  announced.width = width;
  announced.height = height;
  announced.refusal = Refusal(width, height, announced.budget);
  // Every loader stops, before decoding, at a requested size of nothing.
  if (!announced.refusal.empty()) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

// Pictures decoded lately, by their bytes: a process prints the same logo on every label. The
// surfaces are never drawn into, only drawn from.
class RecentPictures {
 public:
  rtl::UniqueSurface Find(const std::string& bytes) {
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.bytes == bytes)
        return rtl::UniqueSurface(cairo_surface_reference(entry.surface.get()));
    }
    return nullptr;
  }
  void Add(const std::string& bytes, cairo_surface_t* surface) {
    if (bytes.size() > kMaxBytes) return;
    const std::lock_guard lock(mutex_);
    if (entries_.size() == kEntries) entries_.erase(entries_.begin());
    entries_.push_back({bytes, rtl::UniqueSurface(cairo_surface_reference(surface))});
  }

 private:
  static constexpr std::size_t kEntries = 4;
  // A logo's file, not a photograph's.
  static constexpr std::size_t kMaxBytes = 256 * 1024;
  struct Entry {
    std::string bytes;
    rtl::UniqueSurface surface;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

RecentPictures& Recent() {
  static RecentPictures recent;
  return recent;
}

// Into cairo's premultiplied ARGB, row by row.
rtl::UniqueSurface ToSurface(GdkPixbuf* pixbuf) {
  const int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  rtl::UniqueSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  cairo_surface_flush(surface.get());
  unsigned char* out = cairo_image_surface_get_data(surface.get());
  const int outStride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < h; ++y) {
    const guchar* p = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    auto* q = reinterpret_cast<std::uint32_t*>(out + static_cast<std::ptrdiff_t>(y) * outStride);
    for (int x = 0; x < w; ++x, p += channels) {
      const unsigned a = channels == 4 ? p[3] : 255;
      const unsigned r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
      q[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

}  // namespace

cairo_surface_t* PictureCache::Get(const report::View& view) {
  const std::string& bytes = report::BytesOf(view.picture.image);
  if (bytes.empty()) return nullptr;
  auto found = decoded_.find(bytes);
  if (found == decoded_.end()) found = decoded_.emplace(bytes, Decode(view)).first;
  return found->second.get();
}

rtl::UniqueSurface PictureCache::Decode(const report::View& view) {
  const std::string& bytes = report::BytesOf(view.picture.image);
  if (rtl::UniqueSurface recent = Recent().Find(bytes)) {
    // Decoded for an earlier page set; this one's pixels are counted as if decoded again.
    const int width = cairo_image_surface_get_width(recent.get());
    const int height = cairo_image_surface_get_height(recent.get());
    if (const std::string refusal = Refusal(width, height, kMaxTotalPixels - totalPixels_);
        !refusal.empty()) {
      problems_.push_back("The picture \"" + view.name + "\" " + refusal + "; it is left out.");
      return nullptr;
    }
    totalPixels_ += static_cast<double>(width) * height;
    return recent;
  }
  const char* type = LoaderFor(bytes);
  if (!type) {
    problems_.push_back("The picture \"" + view.name +
                        "\" is not a JPEG, PNG, BMP or GIF image; it is left out.");
    return nullptr;
  }
  rtl::UniquePixbufLoader loader(gdk_pixbuf_loader_new_with_type(type, nullptr));
  if (!loader) return nullptr;
  Announced announced;
  announced.budget = kMaxTotalPixels - totalPixels_;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(OnSizePrepared), &announced);
  GError* raw = nullptr;
  const bool written = gdk_pixbuf_loader_write(
      loader.get(), reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &raw);
  rtl::UniqueError error(raw);
  raw = nullptr;
  const bool closed = gdk_pixbuf_loader_close(loader.get(), &raw);
  rtl::UniqueError closeError(raw);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());

  if (!announced.refusal.empty() || !written || !closed || !pixbuf) {
    const std::string why = announced.refusal.empty() ? "cannot be read" : announced.refusal;
    problems_.push_back("The picture \"" + view.name + "\" " + why + "; it is left out.");
    return nullptr;
  }
  totalPixels_ += static_cast<double>(announced.width) * announced.height;
  rtl::UniqueSurface surface = ToSurface(pixbuf);
  if (!surface) return nullptr;
  if (std::string_view(type) == "jpeg") KeepJpeg(surface.get(), bytes);
  Recent().Add(bytes, surface.get());
  return surface;
}

}  // namespace quenlap::render
