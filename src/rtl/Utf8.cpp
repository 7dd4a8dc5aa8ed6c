/*
 * Reads UTF-8 by well-formed sequences. SequenceLength is the single validator used by
 * NextCharacter, IsValidUtf8 and DecodeUtf8. DecodeUtf8 replaces each maximal ill-formed subpart
 * with one U+FFFD. ShownText runs text through DecodeUtf8 and then escapes control characters.
 * CutText counts characters with NextCharacter.
 */
#include "rtl/Utf8.h"

namespace quenlap::rtl {

namespace {

// Length of the well-formed sequence starting at `pos` (0 when the bytes there are ill-formed), and
// the length of its maximal ill-formed subpart in `bad` otherwise. Table 3-7 of the Unicode
// standard.
std::size_t SequenceLength(std::string_view s, std::size_t pos, std::size_t& bad) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(pos);
  bad = 1;
  if (b0 < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    // Narrowing the second byte rules out overlong forms (E0 needs A0..BF, F0 needs 90..BF),
    // surrogates (ED needs 80..9F) and code points above U+10FFFF (F4 needs 80..8F).
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // C0, C1, F5 to FF and stray continuation bytes cannot lead a sequence, and bad stays 1.
    return 0;
  }
  for (std::size_t k = 1; k < need; ++k) {
    // A sequence cut off by the end of the text is ill-formed, and bad covers what was there.
    if (pos + k >= s.size()) return 0;
    const unsigned char b = byte(pos + k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
    // bad grows with each accepted continuation byte, so for E2 82 41 it is 2: one U+FFFD covers
    // E2 82 and scanning resumes at 41.
    bad = k + 1;
  }
  return need;
}

char32_t DecodeSequence(std::string_view s, std::size_t pos, std::size_t len) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[pos + i]); };
  switch (len) {
    case 1:
      return byte(0);
    case 2:
      // C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, "é".
      return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3:
      return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default:
      return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
             (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

}  // namespace

void AppendUtf8(std::string& out, char32_t code) {
  // The byte count follows the code point's range: U+20AC becomes E2 82 AC.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

char32_t NextCharacter(std::string_view text, std::size_t& pos) {
  std::size_t bad;
  const std::size_t len = SequenceLength(text, pos, bad);
  // An ill-formed byte comes back as its own value (0x80 to 0xFF) and consumes one byte, so
  // callers always advance; pos must be below the size.
  if (len == 0) return static_cast<unsigned char>(text[pos++]);
  const char32_t code = DecodeSequence(text, pos, len);
  pos += len;
  return code;
}

bool IsValidUtf8(std::string_view bytes) {
  std::size_t bad;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = SequenceLength(bytes, pos, bad);
    if (len == 0) return false;
    pos += len;
  }
  return true;
}

std::string DecodeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t bad;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t len = SequenceLength(bytes, pos, bad);
    if (len == 0) {
      AppendUtf8(out, kReplacementCharacter);
      pos += bad;
    } else {
      out.append(bytes.substr(pos, len));
      pos += len;
    }
  }
  return out;
}

std::string ShownText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // After decoding, every sequence NextCharacter sees is well-formed, so out gets only valid
  // UTF-8.
  const std::string valid = DecodeUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t pos = 0; pos < valid.size();) {
    const std::size_t start = pos;
    const char32_t c = NextCharacter(valid, pos);
    // CR counts as a line end only directly before LF; a lone CR and a tab are escaped, as "\x0D"
    // and "\x09".
    const bool lineEnd = c == '\n' || (c == '\r' && pos < valid.size() && valid[pos] == '\n');
    if ((c < 0x20 && !lineEnd) || (c >= 0x7F && c <= 0x9F)) {  // C0, DEL and C1
      out += "\\x";
      // c is below 0xA0 here, so two hex digits always suffice.
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out.append(valid, start, pos - start);
    }
  }
  return out;
}

std::string CutText(std::string_view text, std::size_t maxCharacters) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < maxCharacters && pos < text.size(); ++n) NextCharacter(text, pos);
  // Text within the limit is returned whole, without the ellipsis; CutText("abcdef", 3) gives
  // "abc…".
  if (pos == text.size()) return std::string(text);
  return std::string(text.substr(0, pos)) + "\xE2\x80\xA6";  // …
}

}  // namespace quenlap::rtl
