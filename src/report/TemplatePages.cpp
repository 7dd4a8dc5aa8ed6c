// The report element's own settings and lists, its pages, bands and subreports.
#include <algorithm>

#include "report/TemplateElements.h"
#include "report/TemplateEnums.h"

namespace quenlap::report::detail {

// Reads the report root in a fixed order: its own attributes, then each child element in document
// order, then styles onto views, then every component name; the pages, lists and sets filled here
// are what Finish later reports on.
void ElementReader::ReadReport(const pugi::xml_node& root) {
  // The root's Attrs is built without argb_, because the flag that sets argb_ is among these very
  // attributes.
  Attrs a(root);
  // The cross-platform designer names its flag among the report options, older files bare; the
  // attributes are all at hand here, before any colour of the report is read.
  for (const char* flag : {"IsFMXReport", "ReportOptions.IsFMXReport"}) {
    if (auto fmx = a.Bool(flag)) argb_ = *fmx;
  }
  a.Set("Version", report_.version);
  PrintOptions& p = report_.printOptions;
  a.Set("PrintOptions.Printer", p.printer);
  if (auto n = a.Int("PrintOptions.Copies")) p.copies = *n;
  a.Set("PrintOptions.Collate", p.collate);
  a.Set("PrintOptions.PageNumbers", p.pageNumbers);
  // A mode name that PrintModeNames does not know gives 1.
  if (auto m = a.Text("PrintOptions.PrintMode"))
    p.printMode = ParseEnum(PrintModeNames(), *m).value_or(1);
  a.Set("PrintOptions.Reverse", p.reverse);
  a.Set("PrintOptions.ShowDialog", p.showDialog);
  a.Set("ScriptLanguage", report_.scriptLanguage);
  a.Set("ScriptText.Text", report_.scriptText);
  a.Set("ReportOptions.Password", report_.password);
  a.Set("OnReportPrint", report_.onReportPrint);
  a.Set("OnStartReport", report_.onStartReport);
  a.Set("EngineOptions.DoublePass", report_.doublePass);
  a.Set("DataSet", report_.dataSetName);
  a.Set("DataSetName", report_.dataSetName);
  // Data sets, variables and styles kept in PropData are added here, before the Datasets,
  // Variables and Styles children are read, so they come first in report_'s lists.
  if (auto prop = a.Text("PropData")) ReadPropData(*prop);
  IgnoreWithoutEffect(a, AttrHolder::Report);
  a.Ignore({"PrintOptions.PrintOnSheet", "PrintOptions.Duplex", "OnStopReport",
            "OnAfterPrintReport", "OnBeginDoc", "OnEndDoc", "OnPrintPage", "OnGetValue",
            "OnUserFunction", "OnClickObject", "OnPreview", "OnProgress", "OnProgressStart",
            "OnProgressStop", "PrintOptions.ShowDialog"});
  // Any EngineOptions or PrintOptions attribute not read above is dropped by prefix instead of
  // being reported by Leftover.
  a.IgnorePrefix("EngineOptions.");
  a.IgnorePrefix("PrintOptions.");
  Leftover(a, "TfrxReport");

  // Children are dispatched by element name; a name that matches no branch is recorded in
  // unknownKinds_ and appears in Finish's message.
  for (const pugi::xml_node& child : root.children()) {
    const std::string_view name = child.name();
    if (child.type() != pugi::node_element) continue;
    if (name == "Datasets") {
      // Only `item` children count; any other element inside the list is passed over without a
      // word.
      for (const pugi::xml_node& item : child.children("item")) AddDataSet(item);
    } else if (name == "Variables") {
      for (const pugi::xml_node& item : child.children("item")) AddVariable(item);
    } else if (name == "Styles") {
      for (const pugi::xml_node& item : child.children("item")) AddStyle(item);
    } else if (name == "TfrxDataPage") {
      // Data components of the designer: nothing prints from them.
      for (const pugi::xml_node& component : child.children()) ReadDatabaseComponent(component);
    } else if (name == "TfrxReportPage") {
      // Dot-matrix pages join the same page list, so report_.pages keeps the document order of
      // both kinds.
      report_.pages.push_back(ReadPage(child));
    } else if (name == "TfrxDMPPage") {
      report_.pages.push_back(ReadDotMatrixPage(child));
    } else if (name == "TfrxDialogPage") {
      // A dialog page adds no page to the report.
      ReadDialogPage(child);
    } else {
      unknownKinds_.insert(std::string(name));
    }
  }
  // Runs after the loop, so styles listed after the pages, or taken from PropData, still reach
  // every view.
  ApplyStyles();
  // Every component's name, also of those nothing reads (queries, connections, data sets the
  // program did not give): the script may use them.
  struct Names : pugi::xml_tree_walker {
    // Called for every descendant of the root at any depth, not for the root itself; one node can
    // add up to three names, and repeated names are kept.
    bool for_each(pugi::xml_node& node) override {
      for (const char* attribute : {"Name", "DataSet", "DataSetName"}) {
        if (const char* n = node.attribute(attribute).value(); *n) names.push_back(TextOf(n));
      }
      return true;
    }
    std::vector<std::string> names;
  } walker;
  pugi::xml_node(root).traverse(walker);
  report_.componentNames = std::move(walker.names);
}

// Turns what the readers collected into result_.problems; it adds at most two messages and must
// run after all reading is done.
void ElementReader::Finish() {
  if (const std::vector<DatabaseComponent>& db = report_.databaseComponents; !db.empty()) {
    std::string names;
    for (std::size_t i = 0; i < db.size(); ++i) {
      // Joins names as English prose: one name gives "A", two give "A and B", three give "A, B and
      // C".
      names += (i == 0 ? "" : i + 1 == db.size() ? " and " : ", ") + db[i].name;
    }
    result_.problems.push_back(
        "The template's database " + std::string(db.size() == 1 ? "component " : "components ") +
        names + (db.size() == 1 ? " is" : " are") +
        " not used: a label takes its data from its label record, never from a database.");
  }
  if (!unknownKinds_.empty() || !unknownProperties_.empty()) {
    std::string message =
        "The template uses what this report engine does not support; it is left out:";
    // Both sets are std::set, so each line lists its names sorted and without repeats.
    if (!unknownKinds_.empty()) message += "\nobjects: " + Join(unknownKinds_);
    if (!unknownProperties_.empty()) message += "\nproperties: " + Join(unknownProperties_);
    result_.problems.push_back(message);
  }
}

// Returns false, recording nothing, unless the element is named "Tfrx", then at least one
// character, then a kind: "TfrxQuery" is 9 characters, not more than 4 + 5, so it fails, while
// "TfrxADOQuery" passes.
bool ElementReader::ReadDatabaseComponent(const pugi::xml_node& node) {
  // ADO, FIB, IBX, IBE, DBX, BDE, FireDAC and their kin: TfrxADOQuery, TfrxFIBQuery,
  // TfrxIBEDatabase, TfrxFDTable, ...
  static constexpr std::string_view kKinds[] = {"Query", "Table", "Database", "StoredProc",
                                                "Connection"};
  const std::string_view kind = node.name();
  if (node.type() != pugi::node_element || !kind.starts_with("Tfrx") ||
      std::none_of(std::begin(kKinds), std::end(kKinds), [&](std::string_view k) {
        return kind.size() > 4 + k.size() && kind.ends_with(k);
      })) {
    return false;
  }
  Attrs a(node, argb_);
  DatabaseComponent c;
  a.Set("Name", c.name);
  a.Set("UserName", c.userName);
  // A component without a Name is still answered with true, so its caller does not report it,
  // though nothing is stored.
  if (!c.name.empty()) report_.databaseComponents.push_back(std::move(c));
  return true;
}

std::string ElementReader::Join(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

void ElementReader::Leftover(const Attrs& a, const std::string& kind) {
  for (const std::string& name : a.Leftovers()) unknownProperties_.insert(kind + "." + name);
}

void ElementReader::AddDataSet(const pugi::xml_node& item) {
  Attrs a(item, argb_);
  std::string name = a.Text("DataSetName").value_or("");
  if (name.empty()) name = a.Text("DataSet").value_or("");
  // An item with neither name still adds an empty entry.
  report_.dataSets.push_back(name);
}

void ElementReader::AddVariable(const pugi::xml_node& item) {
  Attrs a(item, argb_);
  const std::string name = a.Text("Name").value_or("");
  if (name.empty() || name.front() == ' ') return;  // a leading space marks a category
  report_.variables.push_back({name, a.Text("Value").value_or("")});
}

void ElementReader::AddStyle(const pugi::xml_node& item) {
  Attrs a(item, argb_);
  Style style;
  style.name = a.Text("Name").value_or("");
  Font font;
  ReadFont(a, "Font.", font);
  style.font = font;
  Frame frame;
  ReadFrame(a, frame);
  style.frame = frame;
  if (auto c = a.ColorOf("Fill.BackColor")) style.fill = *c;
  // Color is read after Fill.BackColor, so when both are set, Color gives the fill.
  if (auto c = a.ColorOf("Color")) style.fill = *c;
  // The Apply flags are not read: a style's font and frame are always set below, so ApplyStyles
  // always copies them.
  a.Ignore({"ApplyFont", "ApplyFill", "ApplyFrame", "FillType"});
  report_.styles.push_back(std::move(style));
}

void ElementReader::ReadPropData(const std::string& hex) {
  const PropDataLists lists = detail::ReadPropData(hex);
  // An unreadable PropData is told once, but the lists it did give are still read.
  if (!lists.readable) {
    result_.problems.push_back(
        "The template's data-set list is stored in a form this report engine cannot read.");
  }
  auto parse = [](const std::string& attributes, auto add) {
    pugi::xml_document doc;
    // Positions of escaped ampersands are collected only because the call needs a place for them;
    // they are dropped.
    std::vector<std::size_t> inserted;  // no position is told from here
    // Each list entry is a bare attribute list, so it is wrapped in an item element and parsed; an
    // entry that still fails to parse is dropped without a problem.
    const std::string xml = "<item " + EscapeStrayAmpersands(attributes, inserted) + "/>";
    if (doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8)) {
      add(doc.child("item"));
    }
  };
  for (const std::string& s : lists.dataSets) parse(s, [&](auto n) { AddDataSet(n); });
  for (const std::string& s : lists.variables) parse(s, [&](auto n) { AddVariable(n); });
  for (const std::string& s : lists.styles) parse(s, [&](auto n) { AddStyle(n); });
}

Page ElementReader::ReadPage(const pugi::xml_node& node) {
  Page page;
  Attrs a(node, argb_);
  a.Set("Name", page.name);
  a.Set("Visible", page.visible);
  a.Set("PaperWidth", page.paperWidth);
  a.Set("PaperHeight", page.paperHeight);
  // A missing, zero or negative paper size is raised to kSmallestPaper, so later layout never
  // divides by or scales to nothing.
  page.paperWidth = std::max(page.paperWidth, kSmallestPaper);
  page.paperHeight = std::max(page.paperHeight, kSmallestPaper);
  a.Set("PaperSize", page.paperSize);
  // An orientation name LandscapeNames does not know leaves the page portrait.
  if (auto o = a.Text("Orientation"))
    page.landscape = ParseEnum(LandscapeNames(), *o).value_or(false);
  a.Set("LeftMargin", page.leftMargin);
  a.Set("RightMargin", page.rightMargin);
  a.Set("TopMargin", page.topMargin);
  a.Set("BottomMargin", page.bottomMargin);
  a.Set("MirrorMargins", page.mirrorMargins);
  a.Set("Columns", page.columns);
  a.Set("ColumnWidth", page.columnWidth);
  if (auto positions = a.Text("ColumnPositions.Text")) {
    std::size_t start = 0;
    while (start < positions->size()) {
      std::size_t end = positions->find_first_of("\r\n", start);
      if (end == std::string::npos) end = positions->size();
      // One position per line, split on CR or LF; a line ParseNumber rejects, such as the empty
      // one between "\r" and "\n", is skipped rather than stored as zero.
      if (auto v = ParseNumber(positions->substr(start, end - start))) {
        page.columnPositions.push_back(*v);
      }
      start = end + 1;
    }
  }
  ReadFrame(a, page.frame);
  ReadFont(a, "Font.", page.font);
  a.Set("TitleBeforeHeader", page.titleBeforeHeader);
  a.Set("PrintIfEmpty", page.printIfEmpty);
  a.Set("PrintOnPreviousPage", page.printOnPreviousPage);
  a.Set("OnBeforePrint", page.onBeforePrint);
  IgnoreWithoutEffect(a, AttrHolder::Page);
  // MirrorMode is dropped only at 0 or empty; any other value stays for Leftover to report.
  a.IgnoreAt("MirrorMode", {"0", ""});
  a.Set("ResetPageNumbers", page.resetPageNumbers);
  a.Ignore({"Bin", "BinOtherPages", "Duplex", "DataSet", "DataSetName", "OnAfterPrint",
            "OnManualBuild", "ParentFont", "BackPictureVisible"});
  a.Set("EndlessHeight", page.endlessHeight);
  a.Set("EndlessWidth", page.endlessWidth);
  a.Set("PageCount", page.pageCount);
  if (auto data = a.Text("BackPicture.PropData"))
    page.backPicture = MakeImage(DecodePictureData(*data));
  // A missing BackPicturePrintable counts as true; false drops a picture already decoded.
  if (!a.Bool("BackPicturePrintable").value_or(true)) page.backPicture.reset();
  a.Set("BackPictureStretched", page.backPictureStretched);
  // White is the paper's own colour.
  a.IgnoreAt("Color", {"16777215", "536870911", "clWhite", "clNone"});
  Leftover(a, "TfrxReportPage");

  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view name = child.name();
    // The tests run in this order and the first match wins: band kinds, then subreports, then
    // views, then tables and dot-matrix objects, then database components.
    if (const auto band = ParseEnum(BandKindNames(), name)) {
      page.bands.push_back(ReadBand(child, *band, page.font));
    } else if (name == "TfrxSubreport") {
      page.subreports.push_back(ReadSubreport(child));
    } else if (const auto view = ParseEnum(ViewKindNames(), name)) {
      page.views.push_back(ReadView(child, *view, page.font));
    } else if (ReadTableOrDotMatrix(child, page.font, page.views)) {
      continue;
    } else if (!ReadDatabaseComponent(child)) {
      unknownKinds_.insert(std::string(name));
    }
  }
  return page;
}

Band ElementReader::ReadBand(const pugi::xml_node& node, BandKind kind, const Font& pageFont) {
  Band band;
  band.kind = kind;
  // The band starts from the page's font; its views are read with band.font, so a band's own font
  // setting reaches them.
  band.font = pageFont;
  Attrs a(node, argb_);
  ReadBox(a, band);
  a.Set("DataSetName", band.dataSetName);
  a.Set("RowCount", band.rowCount);
  a.Set("Columns", band.columns);
  a.Set("ColumnWidth", band.columnWidth);
  a.Set("ColumnGap", band.columnGap);
  a.Set("Child", band.child);
  a.Set("Condition", band.condition);
  a.Set("StartNewPage", band.startNewPage);
  a.Set("Stretched", band.stretched);
  a.Set("PrintOnFirstPage", band.printOnFirstPage);
  a.Set("PrintOnLastPage", band.printOnLastPage);
  a.Set("PrintOnSinglePage", band.printOnSinglePage);
  a.Set("PrintIfDetailEmpty", band.printIfDetailEmpty);
  a.Set("OnBeforePrint", band.onBeforePrint);
  a.Set("OnAfterPrint", band.onAfterPrint);
  a.Set("Filter", band.filter);
  a.Set("FooterAfterEach", band.footerAfterEach);
  a.Set("OnMasterDetail", band.onMasterDetail);
  a.Set("Vertical", band.vertical);
  // Vertical master-data bands are laid out with their headers and footers; other vertical
  // bands are left out.
  if (band.vertical && kind != BandKind::MasterData && kind != BandKind::Header &&
      kind != BandKind::Footer) {
    unknownProperties_.insert(std::string(node.name()) + ".Vertical");
  }
  a.Set("OnAfterCalcHeight", band.onAfterCalcHeight);
  a.Set("ReprintOnNewPage", band.reprintOnNewPage);
  a.Set("KeepTogether", band.keepTogether);
  a.Set("KeepHeader", band.keepHeader);
  a.Set("KeepFooter", band.keepFooter);
  a.Set("KeepChild", band.keepChild);
  a.Set("AllowSplit", band.allowSplit);
  a.Set("PrintChildIfInvisible", band.printChildIfInvisible);
  // These attributes are read only on group headers; on any other band they stay for Leftover to
  // report.
  if (kind == BandKind::GroupHeader) {
    a.Set("ResetPageNumbers", band.resetPageNumbers);
    a.Set("DrillDown", band.drillDown);
    a.Set("ExpandDrillDown", band.expandDrillDown);
    a.Set("ShowFooterIfDrillDown", band.showFooterIfDrillDown);
  }
  if (kind == BandKind::GroupFooter) a.Set("HideIfSingleDataRecord", band.hideIfSingleDataRecord);
  IgnoreWithoutEffect(a, AttrHolder::Band);
  // AllowMirrorMode acts only on a page with a MirrorMode, which is told when set.
  a.Ignore({"DataSet", "FillType", "FillGap.Top", "FillGap.Left", "FillGap.Bottom", "FillGap.Right",
            "AllowMirrorMode"});
  // Each of these is dropped only at its default value; any other value is reported.
  a.IgnoreAt("OnAfterData", {""});
  a.IgnoreAt("ToNRows", {"0"});
  a.IgnoreAt("ToNRowsMode", {"rmCount"});
  // Indents the levels of a hierarchy band (one with a parent-id field, which is told).
  a.IgnoreAt("HierarchyOffset", {"0"});
  // Unknown attributes are reported under the band's own element name, such as
  // "TfrxMasterData.Name".
  Leftover(a, node.name());

  for (const pugi::xml_node& child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    if (std::string_view(child.name()) == "TfrxSubreport") {
      band.subreports.push_back(ReadSubreport(child));
      continue;
    }
    const auto view = ParseEnum(ViewKindNames(), child.name());
    // Unlike ReadPage, this loop does not try database components, so one placed in a band is
    // reported as an unknown kind.
    if (!view && ReadTableOrDotMatrix(child, band.font, band.views)) continue;
    if (!view) {
      unknownKinds_.insert(child.name());
      continue;
    }
    band.views.push_back(ReadView(child, *view, band.font));
  }
  return band;
}

Subreport ElementReader::ReadSubreport(const pugi::xml_node& node) {
  Subreport sub;
  Attrs a(node, argb_);
  a.Set("Name", sub.name);
  a.Set("Left", sub.left);
  a.Set("Top", sub.top);
  a.Set("Width", sub.width);
  a.Set("Height", sub.height);
  a.Set("Visible", sub.visible);
  ReadVisibility(a, sub.visible);
  a.Set("Page", sub.page);
  a.Set("PrintOnParent", sub.printOnParent);
  if (auto align = a.Text("Align")) {
    sub.align = ParseEnum(ViewAlignNames(), *align).value_or(ViewAlign::None);
  }
  // A ShiftMode that ShiftNames does not know leaves the subreport shifting.
  if (auto shift = a.Text("ShiftMode")) sub.shifts = ParseEnum(ShiftNames(), *shift).value_or(true);
  a.Set("OnBeforePrint", sub.onBeforePrint);
  a.Set("OnAfterPrint", sub.onAfterPrint);
  IgnoreWithoutEffect(a, AttrHolder::Subreport);
  Leftover(a, node.name());
  return sub;
}

// Only views lying directly on pages or bands are styled; subreports and a cross-tab's inner text
// objects are not reached.
void ElementReader::ApplyStyles() {
  auto apply = [&](View& view) {
    if (view.style.empty()) return;
    // The first style with the view's exact name is used; a name that matches no style leaves the
    // view as read.
    const auto style = std::find_if(report_.styles.begin(), report_.styles.end(),
                                    [&](const Style& s) { return s.name == view.style; });
    if (style == report_.styles.end()) return;
    // A style from AddStyle always has a font and a frame, so a match replaces the view's font and
    // frame whole, and its fill only when the style had a colour.
    if (style->font) view.font = *style->font;
    if (style->frame) view.frame = *style->frame;
    if (style->fill) view.fill = *style->fill;
  };
  for (Page& page : report_.pages) {
    for (View& v : page.views) apply(v);
    for (Band& band : page.bands) {
      for (View& v : band.views) apply(v);
    }
  }
}

}  // namespace quenlap::report::detail
