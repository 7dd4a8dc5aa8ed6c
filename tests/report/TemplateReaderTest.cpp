/*
 * Checks how LoadTemplate turns template bytes into the Report model and which problems it
 * reports, using Template and Memo from EngineFixture.h to build the XML. Most tests go through
 * Load, which supplies an optional password, and compare model fields with the problem lines that
 * Joined puts together. Some go through an EngineFixture engine and read its UI messages instead.
 * The cases cover unsupported and ignored attributes, older-format values, colour encodings,
 * hex-encoded picture and list data, passwords, repeated loads and damaged input. Several tests
 * reuse one Report across loads, which shows that a load replaces what an earlier load left.
 */
#include "report/TemplateReader.h"

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "report/TemplateAttrs.h"
#include "report/TemplateValues.h"

namespace quenlap::report::test {
namespace {

// The lambda captures the parameter by reference, so it is only valid until Load returns. The
// default, an empty optional, means no password is given.
LoadResult Load(std::string_view bytes, Report& report, std::optional<std::string> password = {}) {
  return LoadTemplate(bytes, report, [&] { return password; });
}

std::string Joined(const LoadResult& result) {
  std::string text;
  for (const std::string& p : result.problems) text += p + "\n";
  return text;
}

// Attributes that would change the label: silent at the value that changes nothing, told at any
// other; "Printable" is done.
TEST(TemplateReaderTest, AttributesWithAnEffectAreToldUnlessTheyChangeNothing) {
  // Attributes spliced into the report root, the page, the master band and its memo, in that
  // order.
  struct Case {
    std::string report, page, band, memo;
    const char* told;  // the properties line, empty when none
  } cases[] = {
      {R"(DotMatrixReport="False")", R"(MirrorMode="0" ResetPageNumbers="False" Color="16777215")",
       R"(AllowSplit="False" KeepTogether="False" KeepChild="False" KeepHeader="False" )"
       R"(KeepFooter="False" PrintChildIfInvisible="False" ReprintOnNewPage="False" )"
       R"(OnAfterCalcHeight="" OnAfterData="" HierarchyOffset="0")",
       R"(RTLReading="False" SuppressRepeated="False" Duplicates="dmShow" FlowTo="" )"
       R"(Printable="True")",
       ""},
      {R"(DotMatrixReport="True")", R"(MirrorMode="1" ResetPageNumbers="True" Color="255")",
       R"(HierarchyOffset="20")", "",
       "properties: TfrxMasterData.HierarchyOffset, TfrxReportPage.Color, "
       "TfrxReportPage.MirrorMode"},
      // Paging attributes are done; a data band has no page numbers to reset.
      {"", "",
       R"(AllowSplit="True" KeepTogether="True" KeepChild="True" KeepHeader="True" )"
       R"(KeepFooter="True" PrintChildIfInvisible="True" ReprintOnNewPage="True" )"
       R"(OnAfterCalcHeight="DAfter" OnAfterData="DData" ResetPageNumbers="True")",
       "", "properties: TfrxMasterData.OnAfterData, TfrxMasterData.ResetPageNumbers"},
      {"", "", "",
       R"(RTLReading="True" SuppressRepeated="True" Duplicates="dmHide" FlowTo="Memo2" )"
       R"(Printable="False")",
       "properties: TfrxMemoView.Duplicates"},
      // Right-to-left reading acts in a Hebrew or Arabic font only.
      {"", "", "", R"(RTLReading="True" Font.Charset="177")",
       "properties: TfrxMemoView.RTLReading"},
      {"", "", "", R"(RTLReading="True" Font.Charset="204")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    Report report;
    const LoadResult result =
        Load(Template(R"(<TfrxMasterData Name="D" RowCount="1" )" + c.band +
                          R"(><TfrxMemoView Name="M" Text="m" )" + c.memo + "/></TfrxMasterData>",
                      R"(PaperWidth="50" PaperHeight="25" )" + c.page, c.report),
             report);
    // *c.told is false for an empty string, which selects the silent branch. When something is
    // told, all unsupported properties arrive as one problem: a fixed header, then "properties: "
    // and the Element.Property names sorted and comma-separated. In the second row, for example,
    // TfrxMasterData sorts before TfrxReportPage.
    if (*c.told) {
      ASSERT_EQ(result.problems.size(), 1u) << Joined(result);
      EXPECT_EQ(result.problems[0],
                std::string("The template uses what this report engine does not support; it is "
                            "left out:\n") +
                    c.told);
    } else {
      EXPECT_TRUE(result.problems.empty()) << Joined(result);
    }
    // Printable is read rather than reported: Printable="False" must leave the memo invisible, and
    // every other row keeps it visible.
    const bool printable = c.memo.find(R"(Printable="False")") == std::string::npos;
    EXPECT_EQ(report.pages.at(0).bands.at(0).views.at(0).visible, printable);
  }
}

// Every attribute the table of those without effect lists, on the elements it lists them for:
// none is told. One it does not list is, and so is a text's attribute on an object of another kind.
TEST(TemplateReaderTest, AttributesWithoutEffectAreDroppedSilently) {
  using detail::AttrHolder;
  // Builds one attribute set to "1" for each name that NamesWithoutEffect gives for a holder; a
  // name ending in '.' gets "Kind" appended. Frobnicate is added once per element: holders merged
  // onto the same element pass false so that one tag never holds the attribute twice. EXPECT_FALSE
  // makes an empty table fail.
  const auto listed = [](AttrHolder holder, bool unknown = true) {
    std::string out;
    for (const std::string_view name : detail::NamesWithoutEffect(holder)) {
      out += " " + std::string(name) + (name.ends_with('.') ? "Kind" : "") + "=\"1\"";
    }
    EXPECT_FALSE(out.empty());
    return unknown ? out + " Frobnicate=\"1\"" : out;
  };
  Report report;
  // The memo carries object and text names, the shape object and drawing names plus IndexTag, the
  // line drawing names, and the subreport, page, band and report their own. Only each element's
  // Frobnicate and the shape's IndexTag may appear in the sorted list.
  const LoadResult result = Load(
      Template("<TfrxMasterData Name=\"D\" RowCount=\"1\"" + listed(AttrHolder::Band) + ">" +
                   "<TfrxMemoView Name=\"M\" Text=\"kept\"" + listed(AttrHolder::Object) +
                   listed(AttrHolder::Text, false) + "/>" + "<TfrxShapeView Name=\"S\"" +
                   listed(AttrHolder::Object) + listed(AttrHolder::Drawing, false) +
                   R"( IndexTag="1"/>)" + "<TfrxLineView Name=\"L\"" + listed(AttrHolder::Drawing) +
                   "/>" + R"(<TfrxSubreport Name="Sub" Page="Page1")" +
                   listed(AttrHolder::Subreport) + "/></TfrxMasterData>",
               R"(PaperWidth="50" PaperHeight="25")" + listed(AttrHolder::Page),
               listed(AttrHolder::Report)),
      report);
  EXPECT_TRUE(result.loaded);
  ASSERT_EQ(result.problems.size(), 1u) << Joined(result);
  EXPECT_EQ(
      result.problems[0],
      "The template uses what this report engine does not support; it is left out:\n"
      "properties: TfrxLineView.Frobnicate, TfrxMasterData.Frobnicate, TfrxMemoView.Frobnicate, "
      "TfrxReport.Frobnicate, TfrxReportPage.Frobnicate, TfrxShapeView.Frobnicate, "
      "TfrxShapeView.IndexTag, TfrxSubreport.Frobnicate");
  // The memo's text survives all the ignored attributes around it.
  EXPECT_EQ(report.pages.at(0).bands.at(0).views.at(0).memo.text, "kept");
}

TEST(TemplateReaderTest, ReadsWhatTheDesignerReallyWrites) {
  // Version 4 habits: decimal commas, lower-case booleans, the printer in the Windows code page,
  // an unescaped "&", designer settings around the report element, an exponent, property names
  // in another case.
  const std::string bytes =
      "[Designer]\r\nZoom=1\r\n<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<TfrxReport Version=\"4.7.157\" PrintOptions.Printer=\"Padr\xE3o\">"
      "<TfrxReportPage Name=\"Page1\" PaperWidth=\"64,3\" paperheight=\"2,54E1\" "
      "Orientation=\"poLandscape\" MirrorMargins=\"true\">"
      "<TfrxMemoView Name=\"M\" Left=\"1,5\" Top=\"-2,8421709430404E-14\" Width=\"10\" "
      "Height=\"5\" Visible=\"false\" Memo.text=\"\xC3\x93tica & Relojoaria &amp; [A]\" "
      "Font.Name=\"Arial\" font.style=\"[fsBold,fsUnderline]\" Frame.Typ=\"[ftLeft,ftBottom]\"/>"
      "</TfrxReportPage></TfrxReport>\r\n[After]\r\nx=1";
  Report report;
  const LoadResult result = Load(bytes, report);
  // The reader must skip the text around the XML declaration and the report element, accept
  // attribute names in any case, and report no problem.
  EXPECT_TRUE(result.loaded) << Joined(result);
  EXPECT_TRUE(result.problems.empty()) << Joined(result);
  // The printer name is expected back as UTF-8: the single byte \xE3 from the file comes back as
  // \xC3\xA3.
  EXPECT_EQ(report.printOptions.printer, "Padr\xC3\xA3o");
  ASSERT_EQ(report.pages.size(), 1u);
  const Page& page = report.pages[0];
  EXPECT_DOUBLE_EQ(page.paperWidth, 64.3);
  // "2,54E1" combines the decimal comma with an exponent: 2.54 × 10 = 25.4.
  EXPECT_DOUBLE_EQ(page.paperHeight, 25.4);
  EXPECT_TRUE(page.landscape);
  EXPECT_TRUE(page.mirrorMargins);
  ASSERT_EQ(page.views.size(), 1u);
  const View& memo = page.views[0];
  EXPECT_DOUBLE_EQ(memo.left, 1.5);
  // Top is a tiny negative number written with an exponent, so only its nearness to 0 is checked.
  EXPECT_NEAR(memo.top, 0, 1e-9);
  EXPECT_FALSE(memo.visible);
  // The stray "&" is kept as it stands and "&amp;" becomes a single "&", so both end as "&" in the
  // text.
  EXPECT_EQ(memo.memo.text, "\xC3\x93tica & Relojoaria & [A]");
  // Bracketed set values become bit masks: [fsBold,fsUnderline] gives kBold | kUnderline.
  EXPECT_EQ(memo.font.style, kBold | kUnderline);
  EXPECT_EQ(memo.frame.typ, kFrameLeft | kFrameBottom);
}

// The memo has only Name and Text and the barcode only a Name, so every value checked here comes
// from the reader's defaults.
TEST(TemplateReaderTest, DefaultsWhereTheFileIsSilent) {
  Report report;
  Load(Template(R"(<TfrxMemoView Name="M" Text="x"/><TfrxBarCodeView Name="B"/>)"), report);
  const View& memo = report.pages.at(0).views.at(0);
  EXPECT_EQ(memo.memo.hAlign, HAlign::Left);
  EXPECT_EQ(memo.memo.vAlign, VAlign::Top);
  EXPECT_TRUE(memo.memo.wordWrap);
  EXPECT_TRUE(memo.memo.clipped);
  EXPECT_DOUBLE_EQ(memo.memo.gapX, 2);
  EXPECT_DOUBLE_EQ(memo.memo.gapY, 1);
  EXPECT_DOUBLE_EQ(memo.memo.lineSpacing, 2);
  EXPECT_EQ(memo.font.name, "Arial");
  EXPECT_DOUBLE_EQ(memo.font.height, -13);
  EXPECT_TRUE(memo.fill.none);
  EXPECT_DOUBLE_EQ(memo.frame.bottom.width, 1);
  const View& barcode = report.pages.at(0).views.at(1);
  EXPECT_TRUE(barcode.barcode.showText);
  EXPECT_FALSE(barcode.barcode.calcCheckSum);
}

// Loads twice into one Report. The second load, with no print options, must bring back the
// defaults rather than keep the 2 copies and "Zebra" from the first.
TEST(TemplateReaderTest, PrintOptionsStartFromTheEngineDefaults) {
  Report report;
  Load(Template("", "",
                R"(PrintOptions.Copies="2" PrintOptions.ShowDialog="False" )"
                R"(PrintOptions.Collate="False" PrintOptions.Printer="Zebra")"),
       report);
  EXPECT_EQ(report.printOptions.copies, 2);
  EXPECT_FALSE(report.printOptions.showDialog);
  EXPECT_FALSE(report.printOptions.collate);
  EXPECT_EQ(report.printOptions.printer, "Zebra");
  Load(Template(""), report);
  EXPECT_EQ(report.printOptions.copies, 1);
  EXPECT_TRUE(report.printOptions.showDialog);
  EXPECT_TRUE(report.printOptions.collate);
  EXPECT_EQ(report.printOptions.printer, "Default");
}

// Colour integers are read as 0x00BBGGRR, so Font.Color 255 (0x0000FF) becomes red 0xFF0000, while
// 32768 (0x008000) stays green. Frame.Color and Frame.Width reach each side, and
// Frame.BottomLine.Color then overrides the bottom's colour.
TEST(TemplateReaderTest, ColoursFramesAndStyles) {
  Report report;
  Load(
      Template(R"(<TfrxMemoView Name="A" Font.Color="255" Frame.Typ="15" Frame.Color="8421504" )"
               R"(Frame.Width="0,5" Frame.Style="fsDash" Frame.BottomLine.Color="32768" )"
               R"(Fill.BackColor="536870911"/>)"
               R"(<TfrxMemoView Name="B" Font.Color="-16777208" Color="13421772" Style="Caption"/>)"
               R"(<TfrxMemoView Name="C" Font.Color="-370606080" Fill.BackColor="-16777211"/>)",
               "", "",
               R"(<Styles><item Name="Caption" Font.Name="Calibri" Font.Height="-16" )"
               R"(Font.Color="32768" Font.Style="1" Frame.Typ="8"/></Styles>)"),
      report);
  const auto& views = report.pages.at(0).views;
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[0].font.color, Color::Rgb(0xFF0000)) << "0x00BBGGRR";
  EXPECT_EQ(views[0].frame.typ, 15);
  EXPECT_EQ(views[0].frame.left.color, Color::Rgb(0x808080));
  EXPECT_DOUBLE_EQ(views[0].frame.left.width, 0.5);
  EXPECT_EQ(views[0].frame.top.style, LineStyle::Dash);
  EXPECT_EQ(views[0].frame.bottom.color, Color::Rgb(0x008000)) << "a side's own colour wins";
  EXPECT_TRUE(views[0].fill.none);
  // Memo B names the style "Caption", so its font and frame come from that style item; the item's
  // Frame.Typ="8" is expected as kFrameBottom.
  EXPECT_EQ(views[1].font.name, "Calibri") << "the style applies";
  EXPECT_EQ(views[1].font.color, Color::Rgb(0x008000));
  EXPECT_EQ(views[1].frame.typ, kFrameBottom);
  // 13421772 is 0xCCCCCC, the same in either byte order, so this checks only which field Color
  // lands in.
  EXPECT_EQ(views[1].fill, Color::Rgb(0xCCCCCC)) << "version 4 Color is the fill";
  EXPECT_EQ(views[2].font.color, Color::Rgb(0)) << "garbage leaves the default";
  EXPECT_EQ(views[2].fill, Color::Rgb(0xFFFFFF)) << "system colour: window";
}

TEST(TemplateReaderTest, CrossPlatformDesignerColoursWhereverItsFlagStands) {
  // 0xAARRGGBB: -65536 is 0xFFFF0000, opaque red; -16776961 0xFF0000FF, blue; -16744448
  // 0xFF008000, green. Read as 0x00BBGGRR the first is the scroll bar's grey and the others are
  // no colour at all.
  const std::string content =
      R"(<TfrxMasterData Name="D" Top="0" Height="20" Width="100" Fill.BackColor="-16744448">)"
      R"(<TfrxMemoView Name="M" Font.Color="-65536" Frame.Typ="15" Frame.Color="-16776961"/>)"
      R"(<TfrxShapeView Name="S" Fill.BackColor="-16776961"/>)"
      R"(<TfrxMemoView Name="T" Style="Red"/></TfrxMasterData>)";
  const std::string styles = R"(<Styles><item Name="Red" Font.Color="-65536"/></Styles>)";
  struct Row {
    const char* reason;
    const char* root;  // the report element's opening, in place of the usual one
    bool argb;
  } rows[] = {
      {"the report option, first", R"(<TfrxReport ReportOptions.IsFMXReport="True" Version="6")",
       true},
      {"the report option, last",
       R"(<TfrxReport Version="6" ReportOptions.Author="A" ReportOptions.IsFMXReport="True")",
       true},
      {"the bare flag, first", R"(<TfrxReport IsFMXReport="True" Version="6")", true},
      {"the bare flag, last", R"(<TfrxReport Version="6" IsFMXReport="True")", true},
      {"the flag off", R"(<TfrxReport ReportOptions.IsFMXReport="False" Version="6")", false},
      {"no flag", R"(<TfrxReport Version="6")", false},
  };
  // Each row swaps the usual report opening for its own, so the flag sits before or after Version
  // and under either attribute name. The reader must honour it in any of these places. The
  // expectations switch between the two readings for the band fill, the memo's font and frame, the
  // shape's fill and a style's font colour.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.reason);
    std::string xml = Template(content, "", "", styles);
    const std::string usual = R"(<TfrxReport Version="6.9.12" )";
    // If Template stops writing exactly this opening, find returns npos and replace throws
    // std::out_of_range, so the test fails loudly.
    xml.replace(xml.find(usual), usual.size(), std::string(r.root) + " ");
    Report report;
    const LoadResult result = Load(xml, report);
    ASSERT_TRUE(result.loaded);
    EXPECT_EQ(Joined(result), "");
    const Band& band = report.pages.at(0).bands.at(0);
    ASSERT_EQ(band.views.size(), 3u);
    const Color red = r.argb ? Color::Rgb(0xFF0000) : Color::Rgb(0xC8C8C8);
    EXPECT_EQ(band.fill, r.argb ? Color::Rgb(0x008000) : Color::Rgb(0xC8C8C8));
    EXPECT_EQ(band.views[0].font.color, red);
    EXPECT_EQ(band.views[0].frame.left.color, r.argb ? Color::Rgb(0x0000FF) : Color::Rgb(0));
    EXPECT_EQ(band.views[1].fill, r.argb ? Color::Rgb(0x0000FF) : Color::None());
    EXPECT_EQ(band.views[2].font.color, red) << "a style's colour";
  }
}

TEST(TemplateReaderTest, PictureAndTwoDimensionalBarcodeData) {
  const std::string jpeg = "\xFF\xD8\xFF\xE0rest-of-jpeg";
  // Upper-case hex with two digits per byte, high nibble first.
  auto hex = [](std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : bytes) (out += kHex[c >> 4]) += kHex[c & 15];
    return out;
  };
  // The picture stream starts with an 11-byte prefix naming TJPEGImage, then the JPEG's size as a
  // 32-bit value in the machine's byte order, then the JPEG itself.
  std::string stream = std::string("\x0ATJPEGImage", 11);
  const std::uint32_t size = static_cast<std::uint32_t>(jpeg.size());
  stream += std::string(reinterpret_cast<const char*>(&size), 4) + jpeg;
  const std::uint32_t count = static_cast<std::uint32_t>(stream.size());
  // Wraps the stream in a record: a 6-byte header, the stream's length as 32 bits, then the
  // stream, all hex-encoded. DecodePictureData must return exactly the JPEG from it.
  const std::string propData = hex(std::string("\x04"
                                               "Data\x0A",
                                               6) +
                                   std::string(reinterpret_cast<const char*>(&count), 4) + stream);
  EXPECT_EQ(detail::DecodePictureData(propData), jpeg);
  EXPECT_EQ(detail::DecodePictureData(hex("\x89PNG\r\n")), "\x89PNG\r\n") << "bare image bytes";
  EXPECT_EQ(detail::DecodePictureData("04446174"), "") << "cut short";
  // The cross-platform designer's: 03 "PNG", 0A (binary), a 32-bit count, the PNG alone.
  const std::string png = "\x89PNG\r\n\x1A\nrest-of-png";
  // The count in this header equals png.size(), 19; the ASSERT below keeps the two in step if the
  // PNG text is edited.
  const std::string pngStream = std::string("\x03PNG\x0A\x13\0\0\0", 9) + png;
  ASSERT_EQ(png.size(), 0x13u);
  EXPECT_EQ(detail::DecodePictureData(hex(pngStream)), png);
  // Bytes after the counted PNG are not returned.
  EXPECT_EQ(detail::DecodePictureData(hex(pngStream + "after")), png) << "the count ends it";
  EXPECT_EQ(detail::DecodePictureData(hex(pngStream.substr(0, 9) + "GIF89a")), "")
      << "not an image";
  EXPECT_EQ(detail::DecodePictureData("zz"), "");
  EXPECT_EQ(detail::DecodeUtf16Hex("4A006F007300E9003DD804DE"), "Jos\xC3\xA9\xF0\x9F\x98\x84");
}

TEST(TemplateReaderTest, VersionFourListsInThePropertyStream) {
  // Datasets, Variables and Style as version 4 stores them on the report element.
  const std::string attrs = " DataSet=\"oDM.\" DataSetName=\"FR1\"";
  // The stream holds a 12-byte header, the attribute text's length as a 32-bit value followed by
  // the text, two zero bytes, then further entries for Variables and Style.
  std::string stream = std::string(
      "\x08"
      "Datasets\x01\x01\x0C",
      12);
  const std::uint32_t n = static_cast<std::uint32_t>(attrs.size());
  stream += std::string(reinterpret_cast<const char*>(&n), 4) + attrs + std::string("\0\0", 2);
  stream += std::string("\x09Variables\x01\x00\x05Style\x01\x00\x00", 20);
  std::string hex;
  // The same upper-case hex encoding as in the picture test, written inline.
  for (const unsigned char c : stream) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    (hex += kHex[c >> 4]) += kHex[c & 15];
  }
  Report report;
  // Only DataSetName from the attribute text reaches the model, and the DataSet attribute raises
  // no problem.
  const LoadResult result = Load(Template("", "", "PropData=\"" + hex + "\""), report);
  EXPECT_TRUE(result.problems.empty()) << Joined(result);
  EXPECT_EQ(report.dataSets, std::vector<std::string>{"FR1"});

  // A different, short PropData is loaded into the same Report and leaves dataSets empty, so the
  // earlier FR1 is not carried over.
  Load(Template("", "", "PropData=\"0C0102\""), report);
  EXPECT_TRUE(report.dataSets.empty());
}

// Unknown object kinds are listed by element name, sorted and without repeats, on an "objects:"
// line before the "properties:" line. The Layers child inside TfrxMapView is not reported on its
// own, and ShowHint and AllowVectorExport pass silently.
TEST(TemplateReaderTest, UnknownKindsAndPropertiesAreListedOnce) {
  Report report;
  const LoadResult result =
      Load(Template(R"(<TfrxMemoView Name="A" Text="kept" Blink="True"/>)"
                    R"(<TfrxMapView Name="Map"><Layers/></TfrxMapView>)"
                    R"(<TfrxMasterData Name="D" RowCount="1"><TfrxZipCodeView Name="R"/>)"
                    R"(<TfrxMemoView Name="B" ShowHint="False" AllowVectorExport="True" Text="b"/>)"
                    R"(</TfrxMasterData><TfrxOLEView Name="S"/>)"),
           report);
  EXPECT_TRUE(result.loaded);
  ASSERT_EQ(result.problems.size(), 1u) << Joined(result);
  EXPECT_EQ(result.problems[0],
            "The template uses what this report engine does not support; it is left out:\n"
            "objects: TfrxMapView, TfrxOLEView, TfrxZipCodeView\n"
            "properties: TfrxMemoView.Blink");
  EXPECT_EQ(report.pages.at(0).views.at(0).memo.text, "kept");
  // The unknown TfrxZipCodeView is dropped from the band, leaving only memo B.
  EXPECT_EQ(report.pages.at(0).bands.at(0).views.size(), 1u);
}

// Subreports are kept in their own lists: S1 in page.subreports with its decimal-comma left read
// as 1.5, and S2 in its band's list. S1 shows the defaults, printOnParent off and visible on,
// while S2 sets both the other way.
TEST(TemplateReaderTest, SubreportsOnBandsAndPages) {
  Report report;
  const LoadResult result = Load(
      Template(R"(<TfrxSubreport Name="S1" Left="1,5" Top="2" Width="30" Height="40" )"
               R"(Page="Page2" Frame.Typ="0"/><TfrxMasterData Name="D" RowCount="1">)"
               R"(<TfrxSubreport Name="S2" Page="Page3" PrintOnParent="True" Visible="False"/>)"
               R"(</TfrxMasterData>)",
               R"(PrintOnPreviousPage="True")"),
      report);
  EXPECT_TRUE(result.problems.empty()) << Joined(result);
  const Page& page = report.pages.at(0);
  EXPECT_TRUE(page.printOnPreviousPage);
  ASSERT_EQ(page.subreports.size(), 1u);
  const Subreport& s1 = page.subreports[0];
  EXPECT_EQ(s1.name, "S1");
  EXPECT_EQ(s1.page, "Page2");
  EXPECT_DOUBLE_EQ(s1.left, 1.5);
  EXPECT_DOUBLE_EQ(s1.height, 40);
  EXPECT_FALSE(s1.printOnParent);
  EXPECT_TRUE(s1.visible);
  ASSERT_EQ(page.bands.at(0).subreports.size(), 1u);
  const Subreport& s2 = page.bands[0].subreports[0];
  EXPECT_EQ(s2.page, "Page3");
  EXPECT_TRUE(s2.printOnParent);
  EXPECT_FALSE(s2.visible);
  EXPECT_TRUE(page.views.empty()) << "a subreport is not an object that draws";
}

// One Report serves every load. After the first, correct load has filled it, a wrong password and
// no password at all must each empty it again and give the same single problem.
TEST(TemplateReaderTest, PasswordProtectedTemplates) {
  const std::string bytes = Template(Memo("M", "x"), "", R"(ReportOptions.Password="s3cret")");
  Report report;
  EXPECT_TRUE(Load(bytes, report, "s3cret").loaded);
  EXPECT_EQ(report.pages.size(), 1u);
  for (const std::optional<std::string>& given :
       {std::optional<std::string>("wrong"), std::optional<std::string>()}) {
    const LoadResult result = Load(bytes, report, given);
    EXPECT_FALSE(result.loaded);
    EXPECT_TRUE(report.pages.empty()) << "a wrong or missing password leaves the report empty";
    EXPECT_EQ(Joined(result), "The template is protected by a password that was not given.\n");
  }
}

// A process loads the same templates over and over; each load must give what its own bytes say,
// whichever were loaded between, with their problems again, and ask for the password again.
TEST(TemplateReaderTest, EveryLoadGivesItsOwnTemplate) {
  const std::string damaged = Template(Memo("D", "four"));
  const std::string templates[] = {
      Template(Memo("A", "one")),
      Template(Memo("B", "two")),
      Template(Memo("C", "three"), "", R"(Frobnicate="Other")"),
      damaged.substr(0, damaged.find("</TfrxReportPage>")),
      Template(Memo("E", "five"), "", R"(ReportOptions.Password="s3cret")"),
  };
  // texts[i] is the memo text expected from templates[i].
  const char* texts[] = {"one", "two", "three", "four", "five"};
  std::vector<std::string> firstProblems;
  for (int round = 0; round < 3; ++round) {
    // Each twice running, and all of them between one load and the next of the same.
    for (std::size_t load = 0; load < 2 * std::size(templates); ++load) {
      // load / 2 makes loads 0 and 1 use template 0, loads 2 and 3 template 1, and so on, so each
      // template runs twice in a row within a round.
      const std::size_t i = load / 2;
      SCOPED_TRACE("round " + std::to_string(round) + ", load " + std::to_string(load));
      Report report;
      // The protected one gets its password in the first round only.
      const LoadResult result =
          Load(templates[i], report, round == 0 ? std::optional<std::string>("s3cret") : "no");
      const bool refused = i == 4 && round > 0;
      EXPECT_EQ(result.loaded, !refused);
      if (refused) {
        EXPECT_TRUE(report.pages.empty());
        continue;
      }
      ASSERT_EQ(report.pages.size(), 1u);
      ASSERT_EQ(report.pages[0].views.size(), 1u);
      EXPECT_EQ(report.pages[0].views[0].memo.text, texts[i]);
      // The first load of each template in round 0 records its problems. i runs from 0 to 4 in
      // that order, so firstProblems[i] belongs to template i, and every later load of it must
      // repeat that text exactly.
      if (round == 0 && load % 2 == 0) {
        firstProblems.push_back(Joined(result));
      } else {
        EXPECT_EQ(Joined(result), firstProblems[i]);
      }
    }
  }
  // Template 2 carries the unknown attribute, and template 3 is cut before its page closes.
  EXPECT_NE(firstProblems[2], "") << "the unknown attribute is told";
  EXPECT_NE(firstProblems[3], "") << "the damage is told";
}

// One damaged input with the expected outcome: whether LoadFromBytes succeeds and how many pages
// PrepareReport yields.
struct BadFile {
  std::string bytes;
  bool loaded;
  std::size_t pages;
  const char* message;  // the start of the first problem
};

// deep opens 100000 memo elements without closing any, and huge carries 50 MiB of text; both must
// still load one page. Rows with out-of-range numbers such as 1E308, NaN, inf, -1e999 and an
// extreme or zero paper size must load with no message check.
TEST(TemplateReaderTest, DamagedFilesNeverCrashOrHang) {
  std::string deep = "<TfrxReport><TfrxReportPage>";
  for (int i = 0; i < 100000; ++i) deep += "<TfrxMemoView>";
  const std::string huge =
      Template("<TfrxMemoView Name=\"Big\" Text=\"" + std::string(50 * 1024 * 1024, 'x') + "\"/>");
  const BadFile rows[] = {
      {"", false, 0, "The template file is empty."},
      {"<html><body>Not Found</body></html>", false, 0, "The file is not a report template."},
      {"\x1F\x8B\x08\x00compressed", false, 0, "The template is compressed"},
      {"<?xml version=\"1.0\"?><inherited ParentReport=\"base.fr3\"/>", false, 0,
       "The template inherits"},
      // <TfrxReportPage is not <TfrxReport; an engine without a loader reads no parent.
      {"<?xml version=\"1.0\"?>\r\n<inherited ParentReport=\"base.fr3\">\r\n"
       "  <TfrxReportPage Name=\"Page1\">\r\n    <TfrxMemoView Name=\"M\"/>\r\n"
       "  </TfrxReportPage>\r\n</inherited>",
       false, 0,
       "The template inherits from \"base.fr3\", and no parent template can be read here."},
      {"<TfrxReportX/>", false, 0, "The file is not a report template"},
      {Template(Memo("M", "x")).substr(0, 250), true, 1, "The template is damaged near byte"},
      {Template(R"(<TfrxMemoView Name="M" Left="1E308" Top="NaN" Width="inf" Height="-1e999"/>)"),
       true, 1, nullptr},
      {Template("", R"(PaperWidth="99999999" PaperHeight="0" LeftMargin="nan")"), true, 1, nullptr},
      {deep, true, 1, "The template is damaged"},
      {huge, true, 1, nullptr},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    // A fresh EngineFixture per row keeps one row's messages and pages from reaching the next.
    EngineFixture f;
    const bool loaded = f.engine.LoadFromBytes(rows[i].bytes);
    EXPECT_EQ(loaded, rows[i].loaded);
    // PrepareReport runs even after a failed load and must then give no pages.
    f.engine.AddDataSet(f.FR1);
    f.engine.PrepareReport();
    EXPECT_EQ(f.engine.PreparedPages().size(), rows[i].pages);
    if (rows[i].message) {
      ASSERT_FALSE(f.ui.messages.empty());
      EXPECT_TRUE(f.ui.messages[0].starts_with(rows[i].message)) << f.ui.messages[0];
    }
  }
}

// The byte is counted in the file as received: designer text before the report element and the
// stray "&" the reader escapes move nothing.
TEST(TemplateReaderTest, DamageIsToldAtItsByteInTheFile) {
  const std::string report = "<TfrxReport><TfrxReportPage Name=\"P\">";
  struct Row {
    std::string bytes;
    std::string damage;  // what the file has at the byte told
    const char* why;
  } rows[] = {
      {report + "<TfrxMemoView Name=\"M\" =1/>", "=1/>", "the report element opens the file"},
      {"<?xml version=\"1.0\"?>\r\n<!-- saved by the designer -->\r\n" + report +
           "<TfrxMemoView Name=\"M\" =1/>",
       "=1/>", "text before the report element"},
      {report + "<TfrxMemoView Name=\"A&B\" Text=\"R&D & Co\"/><TfrxMemoView =1/>", "=1/>",
       "stray ampersands before the damage"},
      {"<?xml version=\"1.0\"?>\n" + report + "<TfrxMemoView Text=\"&&\" =1 Name=\"&\"/>", "=1 ",
       "both, and a stray ampersand after the damage"},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << ": " << rows[i].why);
    EngineFixture f;
    f.engine.LoadFromBytes(rows[i].bytes);
    ASSERT_FALSE(f.ui.messages.empty());
    // find returns the first occurrence, so each damage string must first appear at the damaged
    // spot; in the last row "=1 " first occurs at the damage.
    const std::size_t byte = rows[i].bytes.find(rows[i].damage);
    ASSERT_NE(byte, std::string::npos);
    // The trailing space in the expected prefix keeps a message about byte 50 from passing for
    // byte 5.
    EXPECT_TRUE(f.ui.messages[0].starts_with("The template is damaged near byte " +
                                             std::to_string(byte) + " "))
        << f.ui.messages[0];
  }
}

// How a box fills, where it shows, its font's resolution and the data band's settings, each
// read into the model without a word.
TEST(TemplateReaderTest, ReadsFillsVisibilityFontResolutionAndDataBandSettings) {
  struct Case {
    std::string memo;
    Color fill;
    FillStyle style;
    Color hatch;
    bool visible;
    double fontHeight;
  } cases[] = {
      {R"(Fill.BackColor="255" Fill.Style="bsClear")", Color::None(), FillStyle::Solid,
       Color::Rgb(0), true, -13},
      {R"(Fill.BackColor="255" Fill.ForeColor="65280" Fill.Style="bsDiagCross")",
       Color::Rgb(0xFF0000), FillStyle::DiagCross, Color::Rgb(0x00FF00), true, -13},
      // Version 4: the one colour draws the hatch, over nothing.
      {R"(Color="255" BrushStyle="bsBDiagonal")", Color::None(), FillStyle::BDiagonal,
       Color::Rgb(0xFF0000), true, -13},
      {R"(Color="255" BrushStyle="bsSolid")", Color::Rgb(0xFF0000), FillStyle::Solid, Color::Rgb(0),
       true, -13},
      {R"(Visibility="3")", Color::None(), FillStyle::Solid, Color::Rgb(0), false, -13},
      {R"(Visibility="[vsPrint]")", Color::None(), FillStyle::Solid, Color::Rgb(0), true, -13},
      {R"(Font.Height="-30" Font.PixelsPerInch="144")", Color::None(), FillStyle::Solid,
       Color::Rgb(0), true, -20},
      {R"(Font.Height="-30" Font.Size="99")", Color::None(), FillStyle::Solid, Color::Rgb(0), true,
       -30},
      {R"(Font.Size="9")", Color::None(), FillStyle::Solid, Color::Rgb(0), true, -12},
  };
  // The expected font heights fit a 96-per-inch reading: PixelsPerInch 144 turns -30 into -30 × 96
  // / 144 = -20, Font.Height wins over Font.Size, and Font.Size 9 alone gives -9 × 96 / 72 = -12.
  // bsClear drops the back colour, and a hatched style draws its fore colour over the back colour.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memo);
    Report report;
    const LoadResult result =
        Load(Template(R"(<TfrxMasterData Name="D" RowCount="1"><TfrxMemoView Name="M" )" + c.memo +
                      "/></TfrxMasterData>"),
             report);
    EXPECT_TRUE(result.problems.empty()) << Joined(result);
    const View& view = report.pages.at(0).bands.at(0).views.at(0);
    EXPECT_EQ(view.fill, c.fill);
    EXPECT_EQ(view.fillStyle, c.style);
    EXPECT_EQ(view.hatch, c.hatch);
    EXPECT_EQ(view.visible, c.visible);
    EXPECT_DOUBLE_EQ(view.font.height, c.fontHeight);
  }

  // A master band with a Filter holding character references, several data-band settings, a cross
  // fill and Visibility="1" must be read entirely, without a problem.
  Report report;
  const LoadResult result =
      Load(Template(R"(<TfrxMasterData Name="D" RowCount="2" Filter="&#60;Line#&#62; = 1" )"
                    R"(FooterAfterEach="True" OnMasterDetail="DMaster" Vertical="True" )"
                    R"(Fill.Style="bsCross" Visibility="1">)"
                    R"(<TfrxSubreport Name="S" Page="Page1" Align="baBottom"/></TfrxMasterData>)"),
           report);
  EXPECT_TRUE(result.problems.empty()) << Joined(result);
  const Band& band = report.pages.at(0).bands.at(0);
  // The references &#60; and &#62; become < and >.
  EXPECT_EQ(band.filter, "<Line#> = 1");
  EXPECT_TRUE(band.footerAfterEach);
  EXPECT_EQ(band.onMasterDetail, "DMaster");
  EXPECT_TRUE(band.vertical);
  EXPECT_EQ(band.fillStyle, FillStyle::Cross);
  // Visibility="1" is expected to hide the band.
  EXPECT_FALSE(band.visible);
  EXPECT_EQ(band.subreports.at(0).align, ViewAlign::Bottom);
}

TEST(TemplateReaderTest, ReadsPageRunsDrillDownGroupsAndSubreportEvents) {
  const std::string png = "89504E470D0A1A0A";  // a picture's start is enough to keep it
  Report report;
  // The subreport S carries many attributes that pass without a word; only its two event names are
  // checked.
  LoadResult result = Load(
      Template(R"(<TfrxGroupHeader Name="G" Condition="1" DrillDown="True" ExpandDrillDown="True" )"
               R"(ShowFooterIfDrillDown="True"/>)"
               R"(<TfrxMasterData Name="D" RowCount="1"><TfrxSubreport Name="S" Page="Page1" )"
               R"(OnBeforePrint="SBefore" OnAfterPrint="SAfter" GapX="2" GapY="1" Memo.text="" )"
               R"(Color="536870911" Frame.Width="1" TagStr=""/>)"
               R"(<TfrxMemoView Name="M" FillType="ftGlass" Fill.Color="255" Fill.Blend="0,4"/>)"
               R"(</TfrxMasterData><TfrxGroupFooter Name="F" HideIfSingleDataRecord="True"/>)",
               R"(PaperWidth="50" PaperHeight="25" EndlessWidth="True" PageCount="2" )"
               R"(ResetPageNumbers="True" BackPicture.PropData=")" +
                   png + "\"",
               R"(DataSet="frxDBDataset1" DataSetName="Orders" Preview="frxPreview1")"),
      report);
  EXPECT_TRUE(result.problems.empty()) << Joined(result);
  EXPECT_EQ(report.dataSetName, "Orders");
  const Page& page = report.pages.at(0);
  EXPECT_TRUE(page.endlessWidth);
  EXPECT_EQ(page.pageCount, 2);
  EXPECT_TRUE(page.resetPageNumbers);
  ASSERT_TRUE(page.backPicture);
  EXPECT_TRUE(page.backPicture->starts_with("\x89PNG")) << page.backPicture->size();
  // Bands keep file order: the group header at 0, the master band at 1 and the group footer at 2.
  const Band& header = page.bands.at(0);
  EXPECT_TRUE(header.drillDown && header.expandDrillDown && header.showFooterIfDrillDown);
  EXPECT_TRUE(page.bands.at(2).hideIfSingleDataRecord);
  const Subreport& sub = page.bands.at(1).subreports.at(0);
  EXPECT_EQ(sub.onBeforePrint, "SBefore");
  EXPECT_EQ(sub.onAfterPrint, "SAfter");
  const View& glass = page.bands.at(1).views.at(0);
  // With FillType ftGlass, Fill.Color 255 is read as red and Fill.Blend "0,4" as 0.4.
  EXPECT_EQ(glass.fill, Color::Rgb(0xFF0000));
  EXPECT_DOUBLE_EQ(glass.glassBlend, 0.4);

  // A picture not to be printed is not kept; the regular typeface of a dot-matrix page is the
  // one it prints in.
  result = Load(R"(<TfrxReport><TfrxReportPage Name="P" BackPicturePrintable="False" )"
                R"(BackPicture.PropData=")" +
                    png +
                    R"("/><TfrxDMPPage Name="Q" FontType="fsxRegular"/><TfrxDMPPage Name="R" )"
                    R"(FontType="fsxDraft"/></TfrxReport>)",
                report);
  // The same Report is reused, so nullptr here also shows that the first load's back picture is
  // gone.
  EXPECT_EQ(report.pages.at(0).backPicture, nullptr);
  ASSERT_EQ(result.problems.size(), 1u) << Joined(result);
  // fsxDraft on the second dot-matrix page is reported under TfrxReportPage, while fsxRegular on
  // the first passes silently.
  EXPECT_NE(result.problems[0].find("properties: TfrxReportPage.FontType"), std::string::npos);
}

}  // namespace
}  // namespace quenlap::report::test
