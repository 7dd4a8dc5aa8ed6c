// Owning handles for every C library the program uses: each kind of handle is released here and
// nowhere else. A library's part is compiled where its headers are on the include path, so a
// folder that does not use GTK or cairo does not depend on them by including this.
#pragma once

#include <iconv.h>
#include <unistd.h>
#include <zint.h>

#include <memory>
#include <utility>

#if __has_include(<cairo.h>)
#include <cairo.h>
#endif
#if __has_include(<glib-object.h>)
#include <glib-object.h>
#endif
#if __has_include(<pango/pangocairo.h>)
#include <pango/pangocairo.h>
#endif
#if __has_include(<hb.h>)
#include <hb.h>
#endif
#if __has_include(<gnutls/gnutls.h>)
#include <gnutls/gnutls.h>
#endif
#if __has_include(<gdk-pixbuf/gdk-pixbuf.h>)
#include <gdk-pixbuf/gdk-pixbuf.h>
#endif
#if __has_include(<gtk/gtk.h>)
#include <gtk/gtk.h>
#endif
#if __has_include(<cups/cups.h>)
#include <cups/cups.h>
#endif

namespace quenlap::rtl {

// A deleter calling `Free` on a non-null pointer.
template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};

template <typename T, auto Free>
using Unique = std::unique_ptr<T, FreeWith<Free>>;

// A file descriptor, closed when the handle goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// An iconv conversion; iconv_open answers (iconv_t)-1, not null, when it fails.
class UniqueIconv {
 public:
  explicit UniqueIconv(iconv_t cd) : cd_(cd) {}
  UniqueIconv(const UniqueIconv&) = delete;
  UniqueIconv& operator=(const UniqueIconv&) = delete;
  ~UniqueIconv() {
    if (*this) iconv_close(cd_);
  }
  iconv_t get() const { return cd_; }
  explicit operator bool() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

 private:
  iconv_t cd_;
};

using UniqueZintSymbol = Unique<zint_symbol, ZBarcode_Delete>;

#if __has_include(<cairo.h>)
using UniqueCairo = Unique<cairo_t, cairo_destroy>;
using UniqueSurface = Unique<cairo_surface_t, cairo_surface_destroy>;
using UniqueFontOptions = Unique<cairo_font_options_t, cairo_font_options_destroy>;
using UniquePattern = Unique<cairo_pattern_t, cairo_pattern_destroy>;
using UniquePath = Unique<cairo_path_t, cairo_path_destroy>;
#endif

#if __has_include(<glib-object.h>)
using UniqueError = Unique<GError, g_error_free>;
using UniqueChars = Unique<gchar, g_free>;  // a string GLib hands over
using UniqueList = Unique<GList, g_list_free>;
using UniqueMainLoop = Unique<GMainLoop, g_main_loop_unref>;
using UniqueKeyFile = Unique<GKeyFile, g_key_file_free>;
using UniqueStrings = Unique<gchar*, g_strfreev>;  // a NULL-ended array of strings

// A GObject reference: adopted from a call that hands one over, or added to one borrowed.
template <typename T>
using UniqueObject = Unique<T, g_object_unref>;
template <typename T>
UniqueObject<T> AddRef(T* object) {
  return UniqueObject<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}
#endif

#if __has_include(<pango/pangocairo.h>)
using UniqueFontDescription = Unique<PangoFontDescription, pango_font_description_free>;
using UniqueAttrList = Unique<PangoAttrList, pango_attr_list_unref>;
using UniqueLayoutIter = Unique<PangoLayoutIter, pango_layout_iter_free>;
using UniqueLayout = UniqueObject<PangoLayout>;
#endif

#if __has_include(<hb.h>)
using UniqueHbFont = Unique<hb_font_t, hb_font_destroy>;
#endif

#if __has_include(<gnutls/gnutls.h>)
using UniqueTlsSession = Unique<gnutls_session_int, gnutls_deinit>;
using UniqueTlsCredentials =
    Unique<gnutls_certificate_credentials_st, gnutls_certificate_free_credentials>;
#endif

#if __has_include(<gdk-pixbuf/gdk-pixbuf.h>)
using UniquePixbufLoader = UniqueObject<GdkPixbufLoader>;
#endif

#if __has_include(<gtk/gtk.h>)
using UniquePaperSize = Unique<GtkPaperSize, gtk_paper_size_free>;
// A top-level window, destroyed with the handle (GTK owns it, not a reference count).
using UniqueWindow = Unique<GtkWidget, gtk_widget_destroy>;
#endif

#if __has_include(<cups/cups.h>)
// CUPS frees its arrays with their counts.
class CupsDests {
 public:
  CupsDests(int count, cups_dest_t* dests) : count_(count), dests_(dests) {}
  CupsDests(const CupsDests&) = delete;
  CupsDests& operator=(const CupsDests&) = delete;
  ~CupsDests() {
    if (dests_) cupsFreeDests(count_, dests_);
  }
  int count() const { return count_; }
  cups_dest_t* get() const { return dests_; }

 private:
  int count_;
  cups_dest_t* dests_;
};
class CupsOptions {
 public:
  CupsOptions() = default;
  CupsOptions(const CupsOptions&) = delete;
  CupsOptions& operator=(const CupsOptions&) = delete;
  ~CupsOptions() { cupsFreeOptions(count_, options_); }
  void Add(const char* name, const char* value) {
    count_ = cupsAddOption(name, value, count_, &options_);
  }
  int count() const { return count_; }
  cups_option_t* get() const { return options_; }

 private:
  int count_ = 0;
  cups_option_t* options_ = nullptr;
};
using UniqueDestInfo = Unique<cups_dinfo_t, cupsFreeDestInfo>;
#endif

}  // namespace quenlap::rtl
