#include "report/Rtf.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "rtl/Charset.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::report {

namespace {

// Deeper groups than this are no text a label shows; their content is left out, so a hostile
// file cannot grow the state stack without bound.
constexpr std::size_t kMaxGroupDepth = 100;

// Where a group's text goes: the document, the font table, the colour table, or nowhere.
enum class Destination { Text, FontTable, ColorTable, Skip };

struct CharFormat {
  int font = -1;        // number in the font table; -1: none given
  int halfPoints = 24;  // RTF's default size, 12 points
  int style = 0;        // FontStyle bits
  int color = -1;       // index in the colour table; -1: none given, the automatic colour
};

// One group's state; OpenGroup copies the enclosing one, so formatting set inside a group ends at
// its closing brace.
struct State {
  Destination destination = Destination::Text;
  CharFormat format;
  RichParagraph paragraph;  // its format only
  int unicodeSkip = 1;      // \ucN: characters that stand in for each \uN for older readers
};

struct FontEntry {
  std::string name;
  int codePage = 0;  // 0: the document's
};

// Destinations whose content is not the document's text, each between spaces.
constexpr std::string_view kSkippedDestinations =
    " stylesheet info pict header headerl headerr headerf footer footerl footerr footerf listtable"
    " listoverridetable rsidtbl generator xmlnstbl themedata colorschememapping latentstyles"
    " datastore fldinst object objdata nonshppict footnote annotation revtbl filetbl bkmkstart"
    " bkmkend template docvar userprops pgdsctbl xe tc txe private atnid atnauthor ";

// Matches only whole words between spaces, so "pict" is skipped but "picture", or a prefix such as
// "foot", is not.
bool IsSkippedDestination(std::string_view word) {
  return kSkippedDestinations.find(" " + std::string(word) + " ") != std::string_view::npos;
}

// Windows charsets (\fcharsetN) and the code pages their bytes are in.
int CodePageOfCharset(int charset) {
  static const std::map<int, int> kCodePages = {
      {128, 932},  {129, 949},  {134, 936},  {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
      {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
  const auto it = kCodePages.find(charset);
  // Charsets that are not in the map give 0, which leaves the font in the document's code page.
  return it == kCodePages.end() ? 0 : it->second;
}

// Uses the named Windows code page when rtl::DecodeCharset knows it, otherwise CP1252, and Latin-1
// when that fails too, so some text is always returned.
std::string DecodeBytes(std::string_view bytes, int codePage) {
  if (codePage == 42) {
    // The Symbol font's bullet, as word processors write list bullets; the rest as Latin-1.
    std::string out;
    for (const char c : bytes) {
      out += static_cast<unsigned char>(c) == 0xB7 ? "\u2022" : rtl::DecodeLatin1({&c, 1});
    }
    return out;
  }
  if (auto text = rtl::DecodeCharset(bytes, "CP" + std::to_string(codePage))) return *text;
  return rtl::DecodeCharset(bytes, "CP1252").value_or(rtl::DecodeLatin1(bytes));
}

// Twips (1/20 point) as points, within what a label can show.
double Points(std::optional<int> twips) {
  // Example: \li720 gives 36 points; a missing parameter gives 0, and values beyond ±20000 twips
  // are clamped to ±1000 points.
  return std::clamp(twips.value_or(0), -20000, 20000) / 20.0;
}

class RtfReader {
 public:
  explicit RtfReader(std::string_view rtf) : rtf_(rtf) {}

  // Each character is a group mark, a control or a text byte. After the loop, pending bytes are
  // decoded and a last paragraph that has text is kept even without \par. The collected paragraphs
  // are moved out.
  std::vector<RichParagraph> Read() {
    while (at_ < rtf_.size() && !done_) {
      const char c = rtf_[at_];
      if (c == '{') {
        ++at_;
        OpenGroup();
      } else if (c == '}') {
        ++at_;
        CloseGroup();
      } else if (c == '\\') {
        ++at_;
        ReadControl();
      } else {
        ++at_;
        // Line ends in the file are only there for its readers; a NUL ends what was saved.
        if (c == '\0') break;
        if (c != '\r' && c != '\n') Byte(c);
      }
    }
    FlushBytes();
    if (HasText(paragraph_)) EndParagraph();
    return std::move(paragraphs_);
  }

 private:
  State& Top() { return stack_.back(); }

  // Content is dropped inside an overflowed group or a skipped destination.
  bool Skipping() const { return overflow_ > 0 || stack_.back().destination == Destination::Skip; }

  void OpenGroup() {
    FlushBytes();
    unicodePending_ = 0;
    if (overflow_ > 0 || stack_.size() >= kMaxGroupDepth) {
      ++overflow_;
      return;
    }
    stack_.push_back(stack_.back());
  }

  // stack_ holds the base state plus the document group's, so a size of 2 means the document group
  // itself is closing. Example: for {\rtf1 Hello} the closing brace sees size 2, ends the
  // paragraph "Hello", pops to 1 and sets done_. The base state is never popped, so extra closing
  // braces cannot empty the stack.
  void CloseGroup() {
    FlushBytes();
    unicodePending_ = 0;
    if (overflow_ > 0) {
      --overflow_;
      return;
    }
    const Destination closed = Top().destination;
    // A font entry whose name has no closing semicolon is ended with its group.
    if (closed == Destination::FontTable) EndFontEntry();
    // The last paragraph may end without \par: it keeps the format the document gave it.
    if (stack_.size() == 2 && HasText(paragraph_)) EndParagraph();
    if (stack_.size() > 1) stack_.pop_back();
    // The document's own group is closed: anything after it is not part of it.
    if (stack_.size() == 1) done_ = true;
  }

  // Called after the backslash. A control word is up to 32 ASCII letters with an optional signed
  // number; only its first 9 digits count, which keeps the value within int. Example: \fs28 gives
  // word "fs" with 28, and \li-360 gives -360.
  void ReadControl() {
    if (at_ >= rtf_.size()) return;
    const char c = rtf_[at_];
    if (rtl::IsAsciiLetter(c)) {
      const std::size_t start = at_;
      while (at_ < rtf_.size() && at_ - start < 32 && rtl::IsAsciiLetter(rtf_[at_])) ++at_;
      const std::string_view word = rtf_.substr(start, at_ - start);
      std::optional<int> param;
      bool negative = false;
      if (at_ < rtf_.size() && rtf_[at_] == '-') {
        negative = true;
        ++at_;
      }
      long value = 0;
      const std::size_t digits = at_;
      while (at_ < rtf_.size() && rtl::IsAsciiDigit(rtf_[at_])) {
        if (at_ - digits < 9) value = value * 10 + (rtf_[at_] - '0');
        ++at_;
      }
      if (at_ > digits) param = static_cast<int>(negative ? -value : value);
      if (at_ < rtf_.size() && rtf_[at_] == ' ') ++at_;  // the delimiter belongs to the word
      Word(word, param);
      return;
    }
    // A control symbol: a single non-letter after the backslash.
    ++at_;
    switch (c) {
      // \'hh is one byte in hex: \'e9 gives 14 × 16 + 9 = 233, left for the code page to decode.
      // An escape without two hex digits is dropped.
      case '\'': {
        const int hi = at_ < rtf_.size() ? rtl::HexDigitValue(rtf_[at_]) : -1;
        const int lo = at_ + 1 < rtf_.size() ? rtl::HexDigitValue(rtf_[at_ + 1]) : -1;
        if (hi < 0 || lo < 0) return;
        at_ += 2;
        Byte(static_cast<char>(hi * 16 + lo));
        break;
      }
      // Marks the current group's destination as skipped, so everything after it up to the group's
      // end is dropped.
      case '*':
        Top().destination = Destination::Skip;
        break;
      case '\\':
      case '{':
      case '}':
        Byte(c);
        break;
      case '~':
        Text("\u00A0");
        break;
      case '_':
        Text("\u2011");
        break;
      // A backslash before a line end acts as \par.
      case '\r':
      case '\n':
        Word("par", std::nullopt);
        break;
      default:
        break;  // \- optional hyphen, \| \: index marks
    }
  }

  void Word(std::string_view word, std::optional<int> param) {
    // Raw bytes follow, braces among them: never read as markup, in any destination.
    if (word == "bin") {
      // The count is clamped to at least 0 and to what is left of the input, so a huge or negative
      // \binN cannot step past the end.
      at_ += std::min<std::size_t>(std::max(param.value_or(0), 0), rtf_.size() - at_);
      return;
    }
    if (Skipping()) return;
    State& s = Top();
    // A destination word skips the rest of the current group; bytes gathered before it are decoded
    // first so they stay in the text.
    if (IsSkippedDestination(word)) {
      FlushBytes();
      s.destination = Destination::Skip;
      return;
    }
    // A word without a number counts as 1, so \b turns bold on and \b0 turns it off.
    const int n = param.value_or(1);
    if (word == "fonttbl") {
      s.destination = Destination::FontTable;
    } else if (word == "colortbl") {
      // A new colour table replaces any earlier one.
      s.destination = Destination::ColorTable;
      colors_.clear();
      component_ = {};
    } else if (word == "ansicpg") {
      codePage_ = n;
    } else if (word == "deff") {
      defaultFont_ = n;
    } else if (s.destination == Destination::FontTable) {
      FontWord(word, n);
    } else if (s.destination == Destination::ColorTable) {
      // Each component is clamped to 0..255. Any control word in the table marks the entry as
      // given, so only an entry with no words, such as a leading semicolon, becomes the automatic
      // colour.
      if (word == "red") component_.red = std::clamp(n, 0, 255);
      if (word == "green") component_.green = std::clamp(n, 0, 255);
      if (word == "blue") component_.blue = std::clamp(n, 0, 255);
      component_.given = true;
    } else {
      TextWord(word, param, n);
    }
  }

  void FontWord(std::string_view word, int n) {
    // \fN ends the previous entry and opens a new one; settings read before any \f are ignored.
    // \fcharset2 maps to code page 42, which DecodeBytes treats as the Symbol font, and \cpgN sets
    // the code page directly.
    if (word == "f") {
      EndFontEntry();
      fontNumber_ = n;
    } else if (fontNumber_ == kNoFont) {
      return;  // a font's settings before its number
    } else if (word == "fcharset") {
      fonts_[fontNumber_].codePage = n == 2 ? 42 : CodePageOfCharset(n);
    } else if (word == "cpg") {
      fonts_[fontNumber_].codePage = n;
    }
  }

  // Character format changes first flush pending bytes, so they are decoded and appended in the
  // format they were written in. Paragraph words change the group's paragraph format, which
  // EndParagraph copies when the paragraph ends.
  void TextWord(std::string_view word, std::optional<int> param, int n) {
    State& s = Top();
    CharFormat& f = s.format;
    const auto style = [&](int bit) {
      FlushBytes();
      f.style = n != 0 ? f.style | bit : f.style & ~bit;
    };
    if (word == "par" || word == "sect" || word == "page" || word == "row") {
      EndParagraph();
    } else if (word == "line") {
      Text("\n");
    } else if (word == "tab" || word == "cell") {
      Text("\t");
    } else if (word == "plain") {
      // \plain resets the character format to its defaults but keeps the document's default font.
      FlushBytes();
      f = CharFormat{};
      f.font = defaultFont_;
    } else if (word == "pard") {
      s.paragraph = RichParagraph{};
    } else if (word == "ql") {
      s.paragraph.align = HAlign::Left;
    } else if (word == "qc") {
      s.paragraph.align = HAlign::Center;
    } else if (word == "qr") {
      s.paragraph.align = HAlign::Right;
    } else if (word == "qj") {
      s.paragraph.align = HAlign::Block;
    } else if (word == "sb") {
      s.paragraph.spaceBefore = Points(param);
    } else if (word == "sa") {
      s.paragraph.spaceAfter = Points(param);
    } else if (word == "li") {
      s.paragraph.leftIndent = Points(param);
    } else if (word == "ri") {
      s.paragraph.rightIndent = Points(param);
    } else if (word == "fi") {
      s.paragraph.firstIndent = Points(param);
    } else if (word == "sl") {
      // \slN on its own sets single spacing; only a following \slmult1 makes N a multiple.
      // Example: \sl360\slmult1 gives 360 / 240 = 1.5, clamped to 0.5..5.
      lineTwips_ = param.value_or(0);
      s.paragraph.lineSpacing = 1;
    } else if (word == "slmult" && n == 1 && lineTwips_ > 0) {
      // A multiple of single spacing, which is 240.
      s.paragraph.lineSpacing = std::clamp(lineTwips_ / 240.0, 0.5, 5.0);
    } else if (word == "b") {
      style(kBold);
    } else if (word == "i") {
      style(kItalic);
    } else if (word == "strike") {
      style(kStrikeOut);
    } else if (word == "ulnone") {
      FlushBytes();
      f.style &= ~kUnderline;
    } else if (word.starts_with("ul") && word != "ulc") {
      style(kUnderline);  // \ul and its kinds: double, dotted, word...
    } else if (word == "fs") {
      FlushBytes();
      // \fs counts half points: \fs28 becomes size 14 in CurrentRun.
      f.halfPoints = std::clamp(param.value_or(24), 1, 3276);
    } else if (word == "cf") {
      FlushBytes();
      // \cfN picks the table's entry N; an index that is missing or names an entry without
      // components gives Rgb(0) in CurrentRun.
      f.color = std::max(n, 0);
    } else if (word == "f") {
      FlushBytes();
      f.font = n;
    } else if (word == "uc") {
      s.unicodeSkip = std::clamp(n, 0, 10);
    } else if (word == "u" && param) {
      Unicode(*param < 0 ? *param + 65536 : *param);
      unicodePending_ = s.unicodeSkip;
    } else if (word == "emdash") {
      Text("\u2014");
    } else if (word == "endash") {
      Text("\u2013");
    } else if (word == "bullet") {
      Text("\u2022");
    } else if (word == "lquote") {
      Text("\u2018");
    } else if (word == "rquote") {
      Text("\u2019");
    } else if (word == "ldblquote") {
      Text("\u201C");
    } else if (word == "rdblquote") {
      Text("\u201D");
    } else if (word == "emspace" || word == "enspace" || word == "qmspace") {
      Text(" ");
    }
  }

  // A high surrogate is held until its low half arrives, and the two combine as 0x10000 + (high −
  // 0xD800) × 1024 + (low − 0xDC00). Example: D83D then DE00 gives 0x1F600. A lone low surrogate,
  // a zero code or one past 0x10FFFF adds nothing, and any other code drops a held high half.
  void Unicode(int code) {
    FlushBytes();
    if (code >= 0xD800 && code < 0xDC00) {
      highSurrogate_ = code;
      return;
    }
    char32_t c = static_cast<char32_t>(code);
    if (code >= 0xDC00 && code < 0xE000) {
      if (highSurrogate_ == 0) return;
      c = 0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (code - 0xDC00);
    }
    highSurrogate_ = 0;
    if (c == 0 || c > 0x10FFFF) return;
    std::string utf8;
    rtl::AppendUtf8(utf8, c);
    Append(utf8);
  }

  // A byte of text: in the font table part of a name, in the text a character in the code page.
  void Byte(char c) {
    if (Skipping()) return;
    if (unicodePending_ > 0) {
      --unicodePending_;  // the stand-in for the \uN before it
      return;
    }
    switch (Top().destination) {
      // In the font table, bytes build the current font's name until a semicolon ends the entry.
      case Destination::FontTable:
        if (c == ';') {
          EndFontEntry();
        } else {
          fontName_ += c;
        }
        break;
      case Destination::ColorTable:
        // Each semicolon closes a colour entry: its components packed as 0xRRGGBB, or None when no
        // component was given.
        if (c == ';') {
          colors_.push_back(component_.given ? Color::Rgb(component_.red << 16 |
                                                          component_.green << 8 | component_.blue)
                                             : Color::None());
          component_ = {};
        }
        break;
      case Destination::Text:
        // Bytes are gathered across escapes while the code page stays the same, so a two-byte
        // character written as two \'hh escapes is decoded whole; a code page change flushes the
        // earlier bytes first.
        if (!bytes_.empty() && bytesCodePage_ != CodePage()) FlushBytes();
        bytesCodePage_ = CodePage();
        bytes_ += c;
        break;
      case Destination::Skip:
        break;
    }
  }

  void Text(std::string_view utf8) {
    // Characters from control words go only into document text, and only after pending bytes, so
    // the order is kept.
    if (Skipping() || Top().destination != Destination::Text) return;
    FlushBytes();
    Append(utf8);
  }

  int CodePage() const {
    const auto it = fonts_.find(stack_.back().format.font);
    // The current font's own code page, else the document's \ansicpg, which is 1252 when none is
    // given.
    return it != fonts_.end() && it->second.codePage != 0 ? it->second.codePage : codePage_;
  }

  void FlushBytes() {
    if (bytes_.empty()) return;
    const std::string text = DecodeBytes(bytes_, bytesCodePage_);
    bytes_.clear();
    Append(text);
  }

  RichRun CurrentRun() const {
    const CharFormat& f = stack_.back().format;
    RichRun run;
    // A font with no table entry gives an empty font name. The size is half points divided by 2,
    // and a colour index outside the table, or pointing at an automatic entry, gives Rgb(0).
    const int font = f.font >= 0 ? f.font : defaultFont_;
    if (const auto it = fonts_.find(font); it != fonts_.end()) run.fontName = it->second.name;
    run.size = f.halfPoints / 2.0;
    run.style = f.style;
    run.color = f.color >= 0 && f.color < static_cast<int>(colors_.size()) && !colors_[f.color].none
                    ? colors_[f.color]
                    : Color::Rgb(0);
    return run;
  }

  void Append(std::string_view utf8) {
    // Text with the same font, size, style and colour as the last run extends it, so a paragraph
    // has one run per change of format rather than one per piece.
    if (utf8.empty()) return;
    RichRun run = CurrentRun();
    auto& runs = paragraph_.runs;
    if (!runs.empty()) {
      RichRun& last = runs.back();
      if (last.fontName == run.fontName && last.size == run.size && last.style == run.style &&
          last.color == run.color) {
        last.text += utf8;
        return;
      }
    }
    run.text = utf8;
    runs.push_back(std::move(run));
  }

  void EndParagraph() {
    FlushBytes();
    // An empty paragraph still gets one run without text, carrying the current format. The
    // paragraph takes the group's paragraph format as it is when the paragraph ends.
    if (paragraph_.runs.empty()) paragraph_.runs.push_back(CurrentRun());
    RichParagraph ended = Top().paragraph;
    ended.runs = std::move(paragraph_.runs);
    paragraphs_.push_back(std::move(ended));
    paragraph_ = {};
  }

  void EndFontEntry() {
    if (fontNumber_ == kNoFont) return;
    // A name that is not valid UTF-8, or whose font has its own code page, is decoded from that
    // code page or the document's. An empty name leaves any earlier name for that number.
    std::string name(rtl::TrimBlanks(fontName_));
    const int codePage = fonts_[fontNumber_].codePage;
    if (!rtl::IsValidUtf8(name) || codePage != 0) {
      name = DecodeBytes(name, codePage != 0 ? codePage : codePage_);
    }
    if (!name.empty()) fonts_[fontNumber_].name = name;
    fontName_.clear();
    fontNumber_ = kNoFont;
  }

  static bool HasText(const RichParagraph& p) {
    return std::any_of(p.runs.begin(), p.runs.end(),
                       [](const RichRun& r) { return !r.text.empty(); });
  }

  // Marks that no font entry is open.
  static constexpr int kNoFont = -1000;

  std::string_view rtf_;
  std::size_t at_ = 0;
  bool done_ = false;
  // Starts with one base state, which CloseGroup never pops.
  std::vector<State> stack_{State{}};
  int overflow_ = 0;  // groups opened past kMaxGroupDepth and not yet closed
  int codePage_ = 1252;
  int defaultFont_ = 0;
  std::map<int, FontEntry> fonts_;
  int fontNumber_ = kNoFont;
  std::string fontName_;
  std::vector<Color> colors_;
  struct {
    int red = 0, green = 0, blue = 0;
    bool given = false;
  } component_;
  std::string bytes_;  // text bytes not yet decoded: a multi-byte character may span escapes
  int bytesCodePage_ = 1252;
  int unicodePending_ = 0;
  int lineTwips_ = 0;  // the last \slN, read as a multiple by \slmult1
  int highSurrogate_ = 0;
  RichParagraph paragraph_;
  std::vector<RichParagraph> paragraphs_;
};

// Text without RTF markup: a paragraph per line, in the object's font.
std::vector<RichParagraph> PlainParagraphs(std::string_view text) {
  // Text that is not valid UTF-8 is read as CP1252. Each line becomes one paragraph with one run
  // of size 0, and a trailing CR is dropped. Example: "a\r\nb\n" gives "a", "b" and an empty last
  // paragraph.
  const std::string utf8 = rtl::IsValidUtf8(text) ? std::string(text) : DecodeBytes(text, 1252);
  std::vector<RichParagraph> paragraphs;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = utf8.find('\n', start);
    std::string line = utf8.substr(start, end == std::string::npos ? end : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    RichParagraph p;
    RichRun run;
    run.text = std::move(line);
    run.size = 0;
    p.runs.push_back(std::move(run));
    paragraphs.push_back(std::move(p));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return paragraphs;
}

}  // namespace

std::vector<RichParagraph> ReadRtf(std::string_view rtf) {
  // Leading blanks and line ends are skipped before the check for {\rtf; anything else, empty
  // input included, is plain text. Example: empty input gives one paragraph with one empty run.
  const std::size_t start = rtf.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || rtf.substr(start, 5) != "{\\rtf") {
    return PlainParagraphs(rtf);
  }
  return RtfReader(rtf.substr(start)).Read();
}

}  // namespace quenlap::report
