/*
 * Builds the font objects a PDF embeds from harfbuzz faces. Embed merges each request's glyphs
 * into a per-face record in a process-wide cache. When anything new arrives, Make cuts a subset
 * with harfbuzz's subsetter and derives the /W widths, the descriptor entries and a ToUnicode CMap
 * from the face. The cache is keyed by face pointer and guarded by one mutex, and it also
 * remembers CanEmbed's table check. Each subset is handed out as a shared pointer to a const
 * record, so a later, larger subset replaces the cache's copy without touching one a caller still
 * holds.
 */
#include "render/PdfFonts.h"

#include <hb-ot.h>
#include <hb-subset.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace quenlap::render {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Writes the low 16 bits of `value` as four upper-case hex digits in angle brackets, as a CMap's
// codes are written: 300 gives <012C>.
void AppendHex16(std::string& out, unsigned value) {
  out += '<';
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
  out += '>';
}

std::string Table(hb_face_t* face, hb_tag_t tag) {
  hb_blob_t* blob = hb_face_reference_table(face, tag);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  std::string bytes(data ? data : "", data ? length : 0);
  hb_blob_destroy(blob);
  return bytes;
}

// Reads a big-endian signed 16-bit value, as font tables store them: bytes FF 38 give -200.
// Reading past the end, as in a table the face lacks, gives 0 instead.
int Int16At(const std::string& table, std::size_t at) {
  if (at + 2 > table.size()) return 0;
  return static_cast<std::int16_t>(static_cast<unsigned char>(table[at]) << 8 |
                                   static_cast<unsigned char>(table[at + 1]));
}

std::string PostScriptName(hb_face_t* face) {
  char name[128];
  unsigned length = sizeof name;
  hb_ot_name_get_utf8(face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &length, name);
  std::string kept;
  for (unsigned i = 0; i < length && name[i]; ++i) {
    const char c = name[i];
    // A PDF name of plain characters: no delimiters, no spaces.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      kept += c;
    }
  }
  return kept.empty() ? "Font" : kept;
}

// Six capitals that differ between subsets of one face, as the PDF format asks.
std::string SubsetTag(const GlyphTexts& glyphs) {
  // A hash of the glyph ids alone, written as six base-26 digits, so the same glyph set always
  // gets the same tag.
  std::uint32_t hash = 2166136261u;
  for (const auto& [glyph, text] : glyphs) hash = (hash ^ glyph) * 16777619u;
  std::string tag;
  for (int i = 0; i < 6; ++i, hash /= 26) tag += static_cast<char>('A' + hash % 26);
  return tag;
}

// Builds the /W array, in which "c [w1 w2 …]" gives widths to consecutive ids from c on; an id
// that doesn't follow the last starts a new bracket. Glyphs 3, 4 and 7 give "[3 [w3 w4] 7 [w7]]",
// no glyphs give "[]", and -2 keeps even glyph 0 from counting as a follow-on.
std::string Widths(hb_face_t* face, const GlyphTexts& glyphs) {
  hb_font_t* font = hb_font_create(face);  // scaled to the face's units per em
  // Widths are in thousandths of the em: an advance of 1024 on a 2048-unit face writes 500. The
  // max keeps a zero units-per-em from dividing by zero.
  const double perUnit = 1000.0 / std::max(1u, hb_face_get_upem(face));
  std::string w = "[";
  long last = -2;
  for (const auto& [glyph, text] : glyphs) {
    if (static_cast<long>(glyph) != last + 1)
      w += (last < 0 ? "" : "] ") + std::to_string(glyph) + " [";
    else
      w += ' ';
    w += std::to_string(std::lround(hb_font_get_glyph_h_advance(font, glyph) * perUnit));
    last = glyph;
  }
  if (last >= 0) w += ']';
  w += ']';
  hb_font_destroy(font);
  return w;
}

std::string Descriptor(hb_face_t* face) {
  const std::string head = Table(face, HB_TAG('h', 'e', 'a', 'd'));
  const std::string hhea = Table(face, HB_TAG('h', 'h', 'e', 'a'));
  const std::string post = Table(face, HB_TAG('p', 'o', 's', 't'));
  const double perUnit = 1000.0 / std::max(1u, hb_face_get_upem(face));
  // Cut toward zero: a text's box, as PDF readers give it, runs from the face's ascender to its
  // descender, and stays inside the line pango gave it.
  auto scaled = [&](const std::string& table, std::size_t at) {
    return std::to_string(static_cast<long>(Int16At(table, at) * perUnit));
  };
  // The face counts as slanted when either 16-bit value at post's offsets 4 and 6 is non-zero,
  // which picks the other /Flags value; /ItalicAngle writes only the first.
  const bool slanted = Int16At(post, 4) != 0 || Int16At(post, 6) != 0;
  return "/Flags " + std::string(slanted ? "68" : "4") + " /FontBBox [" + scaled(head, 36) + ' ' +
         scaled(head, 38) + ' ' + scaled(head, 40) + ' ' + scaled(head, 42) + "] /ItalicAngle " +
         std::to_string(Int16At(post, 4)) + " /Ascent " + scaled(hhea, 4) + " /Descent " +
         scaled(hhea, 6) + " /CapHeight " + scaled(head, 42) + " /StemV 80";
}

// Each glyph with text gets a bfchar entry "<gggg> <uuuu…>", one group of four hex digits per
// UTF-16 unit. Glyphs with empty text get no entry, so a reader takes no text from them.
std::string ToUnicode(const GlyphTexts& glyphs) {
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  std::string block;
  int count = 0;
  auto flush = [&] {
    if (count == 0) return;
    cmap += std::to_string(count) + " beginbfchar\n" + block + "endbfchar\n";
    block.clear();
    count = 0;
  };
  for (const auto& [glyph, text] : glyphs) {
    if (text.empty()) continue;
    AppendHex16(block, glyph);
    block += " <";
    for (const char16_t unit : text) {
      for (int shift = 12; shift >= 0; shift -= 4) block += kHex[(unit >> shift) & 0xF];
    }
    block += ">\n";
    if (++count == 100) flush();  // at most 100 to a block
  }
  flush();
  cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

std::shared_ptr<const EmbeddedFont> Make(hb_face_t* face, const GlyphTexts& glyphs) {
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (!input) return nullptr;
  hb_set_t* keep = hb_subset_input_glyph_set(input);
  // Glyph 0 goes into every subset, even when no drawn glyph used it.
  hb_set_add(keep, 0);
  for (const auto& [glyph, text] : glyphs) hb_set_add(keep, glyph);
  // Glyph ids stay as they are: the page's character codes are the face's own glyph ids.
  hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
  // A PDF reader draws glyphs by id: shaping tables are of no use to it.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const hb_tag_t tag : {HB_TAG('G', 'S', 'U', 'B'), HB_TAG('G', 'P', 'O', 'S'),
                             HB_TAG('G', 'D', 'E', 'F'), HB_TAG('k', 'e', 'r', 'n')}) {
    hb_set_add(drop, tag);
  }
  hb_face_t* subset = hb_subset_or_fail(face, input);
  hb_subset_input_destroy(input);
  if (!subset) return nullptr;
  hb_blob_t* blob = hb_face_reference_blob(subset);
  unsigned length = 0;
  const char* data = hb_blob_get_data(blob, &length);
  const std::string file(data ? data : "", data ? length : 0);
  hb_blob_destroy(blob);
  hb_face_destroy(subset);
  if (file.empty()) return nullptr;

  auto font = std::make_shared<EmbeddedFont>();
  font->baseFont = SubsetTag(glyphs) + '+' + PostScriptName(face);
  font->fontFile = Deflate(file, Z_DEFAULT_COMPRESSION);
  font->fontFileLength = file.size();
  font->widths = Widths(face, glyphs);
  font->descriptor = Descriptor(face);
  const std::string cmap = ToUnicode(glyphs);
  font->toUnicode = Deflate(cmap, Z_DEFAULT_COMPRESSION);
  font->toUnicodeLength = cmap.size();
  return font;
}

// One face's record: every glyph asked for across all calls, the latest subset of them, and
// CanEmbed's answer (-1 not yet checked, else 0 or 1).
struct Cached {
  hb_face_t* face = nullptr;  // referenced: a face freed and another made at its address
                              // would otherwise take its subset
  GlyphTexts glyphs;
  std::shared_ptr<const EmbeddedFont> font;
  int embeddable = -1;
};

std::mutex mutex;
std::unordered_map<hb_face_t*, Cached>& Cache() {
  // Allocated on first use and never deleted, so no destructor runs for it at exit and the face
  // references its entries hold last to the end.
  static auto* cache = new std::unordered_map<hb_face_t*, Cached>;  // lives to the end
  return *cache;
}

Cached& Entry(hb_face_t* face) {
  Cached& entry = Cache()[face];
  if (!entry.face) entry.face = hb_face_reference(face);
  return entry;
}

}  // namespace

std::string Deflate(const std::string& bytes, int level) {
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), level) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

bool CanEmbed(hb_face_t* face) {
  const std::lock_guard lock(mutex);
  Cached& entry = Entry(face);
  if (entry.embeddable < 0) {
    auto has = [&](hb_tag_t tag) {
      hb_blob_t* blob = hb_face_reference_table(face, tag);
      const bool present = hb_blob_get_length(blob) > 0;
      hb_blob_destroy(blob);
      return present;
    };
    entry.embeddable = has(HB_TAG('g', 'l', 'y', 'f')) && has(HB_TAG('l', 'o', 'c', 'a')) &&
                       !has(HB_TAG('f', 'v', 'a', 'r')) && !has(HB_TAG('C', 'O', 'L', 'R')) &&
                       !has(HB_TAG('C', 'B', 'D', 'T')) && !has(HB_TAG('s', 'b', 'i', 'x')) &&
                       !has(HB_TAG('S', 'V', 'G', ' '));
  }
  return entry.embeddable == 1;
}

std::shared_ptr<const EmbeddedFont> Embed(hb_face_t* face, const GlyphTexts& glyphs) {
  const std::lock_guard lock(mutex);
  Cached& entry = Entry(face);
  bool grown = !entry.font;
  for (const auto& [glyph, text] : glyphs) {
    // emplace keeps a glyph's existing text, but an entry recorded without text takes the first
    // non-empty text offered; that counts as growth too, since the CMap changes.
    auto [at, added] = entry.glyphs.emplace(glyph, text);
    if (!added && at->second.empty() && !text.empty()) {
      at->second = text;
      added = true;
    }
    grown = grown || added;
  }
  // Only growth remakes the subset, from every glyph gathered so far; otherwise the same shared
  // font comes back. A failed Make leaves null, so the next call tries again.
  if (grown) entry.font = Make(face, entry.glyphs);
  return entry.font;
}

}  // namespace quenlap::render
