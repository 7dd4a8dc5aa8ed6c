// The fonts a PDF of ours embeds: subsets of the desk's TrueType faces, made once per process.
// A label that uses no glyph the earlier ones of the process did not takes the same subset as it
// is; a new glyph makes a new subset of all the face's glyphs seen so far.
#pragma once

#include <hb.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace quenlap::render {

// The glyphs a document takes from one face, each with the text it stands for (UTF-16, as a
// PDF's ToUnicode map has it; empty when it stands for none of its own, as a ligature's tail).
using GlyphTexts = std::map<unsigned, std::u16string>;

// A face as a PDF holds it: a CIDFontType2 with glyph ids for character codes.
struct EmbeddedFont {
  std::string baseFont;         // a subset tag and the face's PostScript name
  std::string fontFile;         // the subset, deflated
  std::size_t fontFileLength;   // the subset's size before deflating
  std::string widths;           // the CIDFont's /W array
  std::string descriptor;       // the FontDescriptor's entries, but the font file
  std::string toUnicode;        // the ToUnicode CMap, deflated
  std::size_t toUnicodeLength;  // before deflating
};

// Whether `face` can be embedded: TrueType outlines, not a colour or variable font.
bool CanEmbed(hb_face_t* face);

// The embedding of `face` that holds at least `glyphs`. Safe from any thread.
std::shared_ptr<const EmbeddedFont> Embed(hb_face_t* face, const GlyphTexts& glyphs);

// zlib's deflate of `bytes` at `level`.
std::string Deflate(const std::string& bytes, int level);

}  // namespace quenlap::render
