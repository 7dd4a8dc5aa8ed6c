// Reads the report element of a template into the model: its settings and lists, its pages and
// bands (TemplatePages.cpp) and the objects on them (TemplateViews.cpp). What it does not know is
// collected for one engine message.
#pragma once

#include <pugixml.hpp>
#include <set>
#include <string>
#include <string_view>

#include "report/Chart.h"
#include "report/CrossTab.h"
#include "report/Model.h"
#include "report/TemplateAttrs.h"
#include "report/TemplateReader.h"

namespace quenlap::report::detail {

struct TableGrid;

class ElementReader {
 public:
  ElementReader(Report& report, LoadResult& result) : report_(report), result_(result) {}
  void ReadReport(const pugi::xml_node& root);
  // Adds the message of what was left out, if anything was.
  void Finish();

 private:
  static std::string Join(const std::set<std::string>& names);
  void Leftover(const Attrs& a, const std::string& kind);
  void AddDataSet(const pugi::xml_node& item);
  void AddVariable(const pugi::xml_node& item);
  void AddStyle(const pugi::xml_node& item);
  // A query, table or connection of a database: kept by name, never used. False for anything
  // else.
  bool ReadDatabaseComponent(const pugi::xml_node& node);
  // Version 4 keeps the lists in a binary property stream on the report element.
  void ReadPropData(const std::string& hex);
  Page ReadPage(const pugi::xml_node& node);
  Band ReadBand(const pugi::xml_node& node, BandKind kind, const Font& pageFont);
  Subreport ReadSubreport(const pugi::xml_node& node);
  void ApplyStyles();

  // TemplateViews.cpp
  View ReadView(const pugi::xml_node& node, ViewKind kind, const Font& parentFont);
  void ReadMemo(const pugi::xml_node& node, Attrs& a, MemoProps& memo);
  // A highlight's attributes, each name after `prefix`.
  static Highlight ReadHighlight(Attrs& a, const std::string& prefix);
  // The text settings a rich text shares with a memo go to `memo`; the RTF to `rich`.
  static void ReadRich(Attrs& a, View& view);
  void ReadGradient(Attrs& a, GradientProps& g);
  static void SetDelimiters(std::string_view d, MemoProps& memo);
  void ReadBarcode(Attrs& a, BarcodeProps& b, const Font& font);
  void ReadQrCode(const pugi::xml_node& node, Attrs& a, View& view);
  static void ReadCheckBox(Attrs& a, CheckBoxProps& c);

  // TemplateTables.cpp: a table, a dot-matrix object or a printer command, into `views` (a
  // table's cells become text objects at their columns and rows). False when `node` is none.
  bool ReadTableOrDotMatrix(const pugi::xml_node& node, const Font& parentFont,
                            std::vector<View>& views);
  void ReadTable(const pugi::xml_node& node, const Font& parentFont, std::vector<View>& views);
  TableGrid ReadTableGrid(const pugi::xml_node& node);
  View ReadCell(const pugi::xml_node& cell, const Font& parentFont);
  // A cell's own objects, placed in the cell's box.
  void ReadCellObjects(const pugi::xml_node& cell, const View& box, std::vector<View>& views);

  // TemplateDotMatrix.cpp
  Page ReadDotMatrixPage(const pugi::xml_node& node);
  View ReadDotMatrixView(const pugi::xml_node& node, std::string_view kind);

  // TemplateDialogs.cpp
  void ReadDialogPage(const pugi::xml_node& node);

  // TemplateObjects.cpp
  void ReadCross(const pugi::xml_node& node, Attrs& a, View& view);
  // False when the document does not parse.
  bool ReadCrossMemos(const std::string& xml, const Font& font, CrossProps& c);
  void ReadChart(const pugi::xml_node& node, Attrs& a, View& view);
  void ReadSeriesItem(const pugi::xml_node& item, ChartSeries& s);

  Report& report_;
  LoadResult& result_;
  std::set<std::string> unknownKinds_;
  std::set<std::string> unknownProperties_;
  bool argb_ = false;  // a template of the cross-platform designer
  // The FontStyle of the dot-matrix page being read.
  int dotMatrixStyle_ = 0;
};

}  // namespace quenlap::report::detail
