// Owning handles for the C libraries the renderer uses: each released in exactly one place.
#pragma once

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <memory>

namespace quenlap::render {

// One deleter for the four cairo handle types below, each overload calling the matching destroy;
// std::unique_ptr never calls it for a null pointer.
struct CairoDeleter {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  void operator()(cairo_font_options_t* options) const { cairo_font_options_destroy(options); }
  void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
// Drops one reference instead of freeing, so a GObject shared with other holders lives on; taking
// a gpointer, it serves every GObject alias below.
struct GObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Frees the description outright, as it carries no reference count.
struct PangoFontDescriptionDeleter {
  void operator()(PangoFontDescription* desc) const { pango_font_description_free(desc); }
};
// An unref as well: the list is freed only when its last reference goes.
struct PangoAttrListDeleter {
  void operator()(PangoAttrList* list) const { pango_attr_list_unref(list); }
};
// Frees the error together with its message.
struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};

using UniqueCairo = std::unique_ptr<cairo_t, CairoDeleter>;
using UniqueSurface = std::unique_ptr<cairo_surface_t, CairoDeleter>;
using UniqueFontOptions = std::unique_ptr<cairo_font_options_t, CairoDeleter>;
using UniquePattern = std::unique_ptr<cairo_pattern_t, CairoDeleter>;
using UniqueLayout = std::unique_ptr<PangoLayout, GObjectDeleter>;
using UniquePixbufLoader = std::unique_ptr<GdkPixbufLoader, GObjectDeleter>;
using UniqueFontDescription = std::unique_ptr<PangoFontDescription, PangoFontDescriptionDeleter>;
using UniqueAttrList = std::unique_ptr<PangoAttrList, PangoAttrListDeleter>;
using UniqueError = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace quenlap::render
