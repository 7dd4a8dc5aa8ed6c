/*
 * Formats a text through an edit mask in three passes: it splits the mask into its mask, save and
 * blank fields, turns the mask field into one Position per output character, then walks those
 * positions to copy literals and fill placeholders from the text in order. Each placeholder keeps
 * the case mode that was in force when it was read. Work is done on decoded code points, so a
 * multi-byte UTF-8 character fills one placeholder.
 */
#include "report/script/MaskText.h"

#include <vector>

#include "rtl/Utf8.h"

namespace quenlap::report::script {

namespace {

enum class Case { None, Upper, Lower };

struct Position {
  char32_t literal = 0;  // when kind is 0
  char kind = 0;         // the placeholder's letter
  Case letterCase = Case::None;
};

// Decodes UTF-8 into code points; the loop relies on NextCharacter moving pos forward on each
// call.
std::vector<char32_t> Characters(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t pos = 0; pos < text.size();) out.push_back(rtl::NextCharacter(text, pos));
  return out;
}

// Every code point from 0xC0 up counts as a letter except × and ÷, so letters beyond Latin-1 also
// pass L and A placeholders.
bool IsLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
bool IsDigit(char32_t c) {
  return c >= '0' && c <= '9';
}

bool Fits(char32_t c, char kind) {
  switch (kind) {
    case '0':
    case '9':
      return IsDigit(c);
    case '#':
      return IsDigit(c) || c == '+' || c == '-';
    case 'L':
    case 'l':
      return IsLetter(c);
    case 'A':
    case 'a':
      return IsLetter(c) || IsDigit(c);
    default:  // C, c
      return true;
  }
}

// ASCII and Latin-1 letters.
char32_t WithCase(char32_t c, Case to) {
  if (to == Case::Upper && ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)))
    return c - 0x20;
  if (to == Case::Lower && ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)))
    return c + 0x20;
  return c;
}

// The mask's fields, split at the semicolons that no backslash keeps.
std::vector<std::vector<char32_t>> Fields(std::string_view mask) {
  std::vector<std::vector<char32_t>> fields(1);
  const std::vector<char32_t> chars = Characters(mask);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // A backslash keeps the next character, even a semicolon, but only in the mask field. Both
    // characters are kept so FormatMaskText sees the escape again. Once the third field has
    // started, any further semicolon is an ordinary character: "99;1;_;x" gives the blank field
    // "_;x".
    if (chars[i] == '\\' && i + 1 < chars.size() && fields.size() == 1) {
      fields.back().push_back(chars[i]);
      fields.back().push_back(chars[++i]);
    } else if (chars[i] == ';' && fields.size() < 3) {
      fields.emplace_back();
    } else {
      fields.back().push_back(chars[i]);
    }
  }
  return fields;
}

}  // namespace

std::string FormatMaskText(std::string_view mask, std::string_view text, const FormatSettings& fs) {
  const std::vector<std::vector<char32_t>> fields = Fields(mask);
  // Saving is off only when the save field starts with 0; a missing or empty field leaves it on.
  const bool save = fields.size() < 2 || fields[1].empty() || fields[1][0] != '0';
  const char32_t blank = fields.size() < 3 || fields[2].empty() ? U'_' : fields[2][0];
  std::vector<Position> positions;
  bool fromRight = false;
  Case letterCase = Case::None;
  const std::vector<char32_t>& m = fields[0];
  for (std::size_t i = 0; i < m.size(); ++i) {
    const char32_t c = m[i];
    if (c == '!') {
      fromRight = true;
    } else if (c == '>' || c == '<') {
      const char32_t other = c == '>' ? '<' : '>';
      // Either pair, <> or ><, clears the case mode and consumes both characters.
      if (i + 1 < m.size() && m[i + 1] == other) {
        letterCase = Case::None;
        ++i;
      } else {
        letterCase = c == '>' ? Case::Upper : Case::Lower;
      }
    } else if (c == '\\' && i + 1 < m.size()) {
      positions.push_back({m[++i], 0, Case::None});
    } else if (c < 0x80 &&
               std::string_view("LlAaCc09#").find(static_cast<char>(c)) != std::string_view::npos) {
      positions.push_back({0, static_cast<char>(c), letterCase});
    } else {
      positions.push_back({c == ':'   ? fs.timeSeparator
                           : c == '/' ? fs.dateSeparator
                           : c == '_' ? U' '
                                      : c,
                           0, Case::None});
    }
  }
  const std::vector<char32_t> input = Characters(text);
  // What takes a character of the text: every position when the text holds the mask's own.
  std::size_t takers = 0;
  for (const Position& p : positions) takers += save || p.kind ? 1 : 0;
  // With !, a short text is aligned to the right. For "!999;0" and the text "7", takers is 3 and
  // skip is 2, which gives "__7".
  std::size_t skip = fromRight && input.size() < takers ? takers - input.size() : 0;
  std::size_t next = 0;
  std::string out;
  for (const Position& p : positions) {
    const bool takes = save || p.kind;
    if (!p.kind) {
      rtl::AppendUtf8(out, p.literal);
      // A literal that takes a character consumes it without checking it. With save on, the mask
      // "(999)" and the text "(12)" give "(12_)", because the ')' lands on the third 9 and does
      // not fit.
      if (takes && skip > 0) {
        --skip;
      } else if (takes && next < input.size()) {
        ++next;
      }
      continue;
    }
    char32_t shown = blank;
    if (skip > 0) {
      --skip;
    } else if (next < input.size()) {
      const char32_t c = input[next++];
      // A character that does not fit is still consumed, and the blank is shown in its place.
      if (Fits(c, p.kind)) shown = WithCase(c, p.letterCase);
    }
    rtl::AppendUtf8(out, shown);
  }
  return out;
}

}  // namespace quenlap::report::script
