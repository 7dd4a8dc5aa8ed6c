/*
 * Tests the RTF reader and the functions around it. ReadRtf turns an RTF string into paragraphs of
 * formatted runs, ExpandRichExpressions fills bracketed expressions inside those runs, and
 * detail::RtfOfPropData pulls the RTF out of hex-encoded property data. Expected paragraphs are
 * written compactly as Para and Run and widened by Expected into RichParagraph. Both sides are
 * then rendered by Describe to text, so a failure shows a readable difference. The table test
 * joins kHead, a case body and a closing brace, so every body is read with the same font and
 * colour tables.
 */
#include "report/Rtf.h"

#include "report/Expressions.h"
#include "report/TemplateValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlap::report {
namespace {

// A paragraph written compactly: each run as text, font, size, style bits and colour.
struct Run {
  // The defaults match a run with no formatting under kHead: Arial as font 0, 12 points, no style
  // bits and colour 0. A case therefore names only what differs.
  std::string text;
  std::string font = "Arial";
  double size = 12;
  int style = 0;
  std::uint32_t rgb = 0;
};
struct Para {
  HAlign align;
  std::vector<Run> runs;
};

// Only alignment and runs are set, so the spacing and indent fields keep their defaults. Each
// run's rgb becomes Color::Rgb, so an expected colour is never marked none.
std::vector<RichParagraph> Expected(const std::vector<Para>& paras) {
  std::vector<RichParagraph> out;
  for (const Para& p : paras) {
    RichParagraph rp;
    rp.align = p.align;
    for (const Run& r : p.runs) {
      rp.runs.push_back(RichRun{r.text, r.font, r.size, r.style, Color::Rgb(r.rgb)});
    }
    out.push_back(rp);
  }
  return out;
}

// Writes one line per paragraph, with its alignment as a number, and one indented line per run.
// The size goes through std::to_string, so 10 prints as 10.000000. A colour marked none gets a
// trailing " none", which makes that flag part of the comparison.
std::string Describe(const std::vector<RichParagraph>& paras) {
  std::string out;
  for (const RichParagraph& p : paras) {
    out += "paragraph align " + std::to_string(static_cast<int>(p.align)) + "\n";
    for (const RichRun& r : p.runs) {
      out += "  [" + r.text + "] " + r.fontName + " " + std::to_string(r.size) + " style " +
             std::to_string(r.style) + " rgb " + std::to_string(r.color.rgb) +
             (r.color.none ? " none" : "") + "\n";
    }
  }
  return out;
}

// The header a word processor writes: Arial as font 0, Times New Roman as font 1 (Greek), red
// and blue after the automatic colour.
const std::string kHead =
    R"({\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss\fcharset0 Arial;})"
    R"({\f1\froman\fcharset161{\*\panose 02020603050405020304}Times New Roman;}})"
    R"({\colortbl ;\red255\green0\blue0;\red0\green0\blue255;})"
    R"({\*\generator Riched20 10.0.19041}\viewkind4\uc1 )";

TEST(RtfTest, ReadsRunsAndParagraphs) {
  struct Case {
    std::string body;  // after kHead, before the closing brace
    std::vector<Para> expected;
    const char* why;
  };
  const std::vector<Case> cases = {
      {R"(\pard\f0\fs20 Hello\par)", {{HAlign::Left, {{"Hello", "Arial", 10}}}}, "plain text"},
      {R"(\pard\b Bold\b0  plain\i  it\i0\ul  under\ulnone\par)",
       {{HAlign::Left,
         {{"Bold", "Arial", 12, kBold},
          {" plain"},
          {" it", "Arial", 12, kItalic},
          {" under", "Arial", 12, kUnderline}}}},
       "toggles turn styles on and off; the space after a word is its delimiter"},
      {R"(\pard\qc A\par\pard\qr B\par\pard\qj C\par\pard D\par)",
       {{HAlign::Center, {{"A"}}},
        {HAlign::Right, {{"B"}}},
        {HAlign::Block, {{"C"}}},
        {HAlign::Left, {{"D"}}}},
       "paragraph alignment, reset by \\pard"},
      {R"(\cf1 red {\cf2 blue} red\cf0  auto\par)",
       {{HAlign::Left,
         {{"red ", "Arial", 12, 0, 0xFF0000},
          {"blue", "Arial", 12, 0, 0x0000FF},
          {" red", "Arial", 12, 0, 0xFF0000},
          {" auto"}}}},
       "colours from the table; a group restores the format; index 0 is automatic (black)"},
      {R"(\f1\fs36 T\f0\fs16 a\plain b\par)",
       {{HAlign::Left, {{"T", "Times New Roman", 18}, {"a", "Arial", 8}, {"b"}}}},
       "font names from the table, sizes in half points, \\plain resets"},
      {R"(caf\'e9 \f1\'e1\f0  \u8364?\u-3913? x\uc2\u8364??y\par)",
       {{HAlign::Left,
         {{"caf\u00e9 "}, {"\u03b1", "Times New Roman"}, {" \u20ac\uf0b7 x\u20acy"}}}},
       "\\'hh in the document's code page or the font's charset; \\uN with its stand-ins"},
      {R"(a\tab b\line c\par\par d\par)",
       {{HAlign::Left, {{"a\tb\nc"}}}, {HAlign::Left, {{""}}}, {HAlign::Left, {{"d"}}}},
       "tab and line break inside a paragraph; an empty paragraph keeps one empty run"},
      {R"(x{\*\unknown skipped}{\pict\wmetafile8 0102}{\field{\*\fldinst HYPERLINK "u"})"
       R"({\fldrslt link}} \{\}\\ y)",
       {{HAlign::Left, {{"xlink {}\\ y"}}}},
       "starred and picture destinations are left out; a field shows its result"},
      {R"(\pard\qc last line without par)",
       {{HAlign::Center, {{"last line without par"}}}},
       "text after the last \\par is a paragraph, with its format"},
      {R"(a\emdash b\ldblquote c\rdblquote\~d\par)",
       {{HAlign::Left, {{"a\u2014b\u201cc\u201d\u00a0d"}}}},
       "symbols named by words"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    // Appends "\n}" to close the group kHead opens; the newline does not appear in any expected
    // run.
    const auto got = ReadRtf(kHead + c.body + "\n}");
    // Comparing descriptions rather than vectors puts both sides into the failure message, and the
    // index and why name the failing input.
    EXPECT_EQ(Describe(got), Describe(Expected(c.expected))) << "case " << i << ": " << c.why;
  }
}

TEST(RtfTest, ReadsParagraphSpacingAndIndents) {
  // As word processors write body text: 10 points after, 1.15 lines; then an indented paragraph
  // with a hanging first line; \pard resets them all.
  const auto paras = ReadRtf(
      R"({\rtf1\pard\sa200\sl276\slmult1 a\par\pard\sb120\li720\ri360\fi-360 b\par\pard c\par})");
  // Spacing is in twips, 20 per point: \sa200 gives 10 and \sb120 gives 6, while \li720, \ri360
  // and \fi-360 give 36, 18 and -18. With \slmult1, \sl276 counts in 240ths of a line, so 276 /
  // 240 = 1.15.
  ASSERT_EQ(paras.size(), 3u);
  EXPECT_EQ(paras[0].spaceAfter, 10);
  EXPECT_DOUBLE_EQ(paras[0].lineSpacing, 1.15);
  // The second \pard dropped \sa and \sl, so spacing after is back to 0 and line spacing to 1,
  // while that paragraph's own \sb and indents apply.
  EXPECT_EQ(paras[1].spaceAfter, 0);
  EXPECT_EQ(paras[1].lineSpacing, 1);
  EXPECT_EQ(paras[1].spaceBefore, 6);
  EXPECT_EQ(paras[1].leftIndent, 36);
  EXPECT_EQ(paras[1].rightIndent, 18);
  EXPECT_EQ(paras[1].firstIndent, -18);
  // Copies the runs from the result so only the format is compared: left alignment, zeros and a
  // line spacing of 1 once \pard has reset everything.
  EXPECT_EQ(paras[2], (RichParagraph{HAlign::Left, 0, 0, 0, 0, 0, 1, paras[2].runs}));
}

TEST(RtfTest, ColourZeroIsTheTablesFirstWhenItHasOne) {
  // This table has no leading ";", so its entry 0 is green rather than the automatic colour. Text
  // before any \cf and an index past the table's end (5) both read black.
  const auto paras = ReadRtf(R"({\rtf1{\colortbl\red0\green128\blue0;}auto \cf0 green\cf5  auto})");
  ASSERT_EQ(paras.size(), 1u);
  ASSERT_EQ(paras[0].runs.size(), 3u);
  EXPECT_EQ(paras[0].runs[0].color, Color::Rgb(0));
  EXPECT_EQ(paras[0].runs[1].color, Color::Rgb(0x008000));
  EXPECT_EQ(paras[0].runs[2].color, Color::Rgb(0));
}

TEST(RtfTest, ReadsCodePagesAndSurrogates) {
  // Windows-1251 by \ansicpg; a character outside the BMP as a surrogate pair.
  const auto cyrillic = ReadRtf(R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8\u-10179?\u-8704?})");
  ASSERT_EQ(cyrillic.size(), 1u);
  // The three \'hh bytes are read in code page 1251, set by \ansicpg, and give the three expected
  // characters.
  EXPECT_EQ(cyrillic[0].runs[0].text, "\u041f\u0440\u0438\U0001F600");
  // A double-byte code page: the two bytes of one character come as two escapes.
  const auto japanese =
      ReadRtf(R"({\rtf1\ansi{\fonttbl{\f0\fcharset128 MS Gothic;}}\f0 \'93\'fa\'96\'7b})");
  ASSERT_EQ(japanese.size(), 1u);
  EXPECT_EQ(japanese[0].runs[0].text, "\u65e5\u672c");
}

TEST(RtfTest, ToleratesWhatIsNotWellFormed) {
  struct Case {
    std::string input;
    std::string text;  // all runs' text, paragraphs joined by "|"
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"plain text\r\nsecond line", "plain text|second line"},
      {R"({\rtf1 unclosed \b group)", "unclosed group"},
      {R"({\rtf1 a}} after the document)", "a"},
      {R"({\rtf1 cut escape \')", "cut escape "},
      {R"({\rtf1 \fs99999999999999 big\u99999999999 x})", "big"},
      {std::string(R"({\rtf1 )") + std::string(100000, '{') + "deep" + std::string(100000, '}') +
           " shallow}",
       " shallow"},
      {std::string("{\\rtf1 nul\0after}", 17), "nul"},
      {R"({\rtf1 a{\pict\bin4 }{}}}b})", "ab"},
      {R"({\rtf1 a{\pict\bin99 }})", "a"},
  };
  // \bin4 takes the four bytes after its delimiting space, "}{}}", as data although they are
  // braces, so the next "}" closes the picture and "b" is read. \bin99 runs past the end, leaving
  // only "a".
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string text;
    for (const RichParagraph& p : ReadRtf(cases[i].input)) {
      // Separating paragraphs with "|" makes a split or merged paragraph change the string, not
      // just the characters.
      if (!text.empty()) text += "|";
      for (const RichRun& r : p.runs) text += r.text;
    }
    EXPECT_EQ(text, cases[i].text) << "case " << i;
  }
}

TEST(RtfTest, ExpressionsAreFilledRunByRun) {
  // Wraps the expression in angle brackets, so the output shows exactly the text handed over as
  // the expression, with its delimiters stripped.
  const auto calc = [](std::string_view e) { return Value::Text("<" + std::string(e) + ">"); };
  struct Case {
    std::string rtf;
    std::string delimiters;
    std::vector<std::pair<std::string, int>> runs;  // text and style of the one paragraph
    const char* why;
  };
  // The default MemoProps delimiters are square brackets. An expression may span runs: its result
  // takes the first run's style, and text after the closing bracket stays in its own run. Inner
  // brackets are kept, so "[[A]]" hands over "[A]".
  const std::vector<Case> cases = {
      {R"({\rtf1 a [X] {\b b [Y]}})", "", {{"a <X> ", 0}, {"b <Y>", kBold}}, "one per run"},
      {R"({\rtf1 {\i [A.}{"F"] rest}})",
       "",
       {{"<A.\"F\">", kItalic}, {" rest", 0}},
       "split by a format change: the first run's format, the rest keeps its own"},
      {R"({\rtf1 {\i [[A}{]]} x})", "", {{"<[A]>", kItalic}, {" x", 0}}, "nested brackets"},
      {R"({\rtf1 <%A%> {\b [B]}})", "<%,%>", {{"<A> ", 0}, {"[B]", kBold}}, "other delimiters"},
      {R"({\rtf1 {\b [open} never closed})",
       "",
       {{"[open never closed", kBold}},
       "an expression left open stays as written"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    MemoProps memo;
    if (!c.delimiters.empty()) {
      // The delimiters are written as "open,close" with a two-character opening; substr(3) skips
      // the comma, so "<%,%>" gives "<%" and "%>".
      memo.exprOpen = c.delimiters.substr(0, 2);
      memo.exprClose = c.delimiters.substr(3);
    }
    std::vector<RichParagraph> paragraphs = ReadRtf(c.rtf);
    // Works in place on the paragraphs ReadRtf returned; default FormatSettings suffice because
    // calc returns text.
    ExpandRichExpressions(paragraphs, memo, calc, FormatSettings{});
    ASSERT_EQ(paragraphs.size(), 1u) << "case " << i;
    std::vector<std::pair<std::string, int>> runs;
    for (const RichRun& r : paragraphs[0].runs) runs.emplace_back(r.text, r.style);
    EXPECT_EQ(runs, c.runs) << "case " << i << ": " << c.why;
  }
}

TEST(RtfTest, FindsTheRtfInPropData) {
  // Turns each byte into two upper-case hex digits, high nibble first, which is the form
  // RtfOfPropData reads.
  auto hex = [](std::string_view bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
      static constexpr char kDigits[] = "0123456789ABCDEF";
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
    return out;
  };
  const std::string rtf = R"({\rtf1 x})";
  // RTF behind a length-prefixed name, a type and a size is found past that header. Bare RTF comes
  // back whole, its trailing NUL included. Data without RTF gives an empty string. Decoding stops
  // at the first pair that is not hex, keeping what came before.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {hex(std::string("\x08RichEdit\x0A\x0A\0\0\0", 14) + rtf), rtf},  // name, type, size
      {hex(rtf + std::string(1, '\0')), rtf + std::string(1, '\0')},    // the bare RTF
      {hex("\x04"
           "Data\x0A\x02\0\0\0no"),
       ""},                           // no RTF in it
      {"7B5C72746631ZZ", "{\\rtf1"},  // hex cut by garbage
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(detail::RtfOfPropData(cases[i].first), cases[i].second) << "case " << i;
  }
}

}  // namespace
}  // namespace quenlap::report
