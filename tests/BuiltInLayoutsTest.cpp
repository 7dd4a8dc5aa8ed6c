// The two layouts the form carries, against the tables of their objects, prepared with a record.
#include <gtest/gtest.h>

#include "report/GlobalVariables.h"

#include "UnitMain.h"
#include "report/ReportScript.h"
#include "rtl/Utf8.h"

namespace quenlap {
namespace {

// Expected positions and sizes are in report units. The corner offsets passed to Check are
// millimetres times k, for example 1.27 * k for the small layout.
constexpr double k = report::kUnitsPerMm;

// Keeps the text of every error and message instead of showing it, so a test can require that
// nothing was reported. Any password request is declined.
class RecordingUi final : public app::Ui {
 public:
  void ShowError(const std::string&, const std::string& text, const std::string&) override {
    shown.push_back(text);
  }
  void ShowMessage(const std::string&, const std::string& text, const std::string&) override {
    shown.push_back(text);
  }
  std::optional<std::string> AskPassword(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> shown;
};

// In a row, a width of 0 skips the width check, a frame of 0 skips the border colour check, and a
// null text checks only position and size.
struct Expected {
  const char* name;
  double left, top, width, height, fontHeight;
  int frame;
  const char* text;  // as printed with the record below; null: not a text object
};

class BuiltInLayoutsTest : public testing::Test {
 protected:
  void Prepare(report::Engine& report) {
    // Every test fills the table from this same record before the data set is added and the report
    // is prepared, so each printed text below comes from these values.
    form.FillLabelRecordTable(json::Record::ParseString(
        R"({"pat_firstname": "José", "pat_lastname": "Núñez", "age": "45",
            "study_date": "2023-03-05", "usr_firstname": "Ana", "usr_lastname": "Gómez",
            "proc_desc": "RM RODILLA", "rep_euid": "RM-2026-04", "pat_iuid": "HC-778812",
            "rep_modality": "MR"})"));
    report.AddDataSet(form.FR1);
    report.PrepareReport();
  }

  // Every row's object where the table puts it, `dx` and `dy` being the printable area's corner.
  static void Check(const report::PreparedPage& page, const std::vector<Expected>& rows, double dx,
                    double dy) {
    for (const Expected& row : rows) {
      SCOPED_TRACE(row.name);
      const report::PreparedObject* found = nullptr;
      for (const report::PreparedObject& o : page.objects) {
        // The loop has no break, so when names repeat the last match is the one checked.
        if (o.view.name == row.name) found = &o;
      }
      // A failed ASSERT returns from Check, so the rows after it go unchecked.
      ASSERT_TRUE(found);
      const report::View& v = found->view;
      EXPECT_NEAR(v.left, dx + row.left, 1e-3);
      EXPECT_NEAR(v.top, dy + row.top, 1e-3);
      if (row.width > 0) {
        EXPECT_NEAR(v.width, row.width, 1e-3);
      }
      EXPECT_NEAR(v.height, row.height, 1e-3);
      if (!row.text) continue;
      EXPECT_EQ(v.font.name, "Calibri");
      EXPECT_EQ(v.font.height, row.fontHeight);
      EXPECT_EQ(v.frame.typ, row.frame);
      if (row.frame) {
        EXPECT_EQ(v.frame.bottom.color, report::Color::Rgb(0x808080));
      }
      EXPECT_EQ(found->text, row.text);
    }
  }

  // Members are built in declaration order: the Ui exists before the Application that takes it,
  // and both are built before the form that uses them.
  RecordingUi ui;
  app::Application application{"/opt/quenlap/quenlap", {"quenlap"}, ui};
  print::HeadlessPrintUi printUi;
  TForm1 form{application, printUi, TForm1::Creation::ComponentsOnly};
};

TEST_F(BuiltInLayoutsTest, SmallLayoutIsThePrintingReportsFromCreation) {
  Prepare(form.frxReport1);
  // The streamed message is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(ui.shown.empty()) << ui.shown.front();
  ASSERT_EQ(form.frxReport1.PreparedPages().size(), 1u);
  const report::PreparedPage& page = form.frxReport1.PreparedPages()[0];
  EXPECT_DOUBLE_EQ(page.paperWidth.InMm(), 50.8);
  EXPECT_DOUBLE_EQ(page.paperHeight.InMm(), 25.4);
  EXPECT_EQ(form.frxReport1.Options().printer, "CITIZEN CT-S310II (redirected 2)");
  std::string date;
  // The short date's layout comes from the settings, so only the day "05" is required, and the
  // printed text itself becomes Memo3's expected text.
  for (const auto& o : page.objects) {
    if (o.view.name == "Memo3") date = o.text;
  }
  EXPECT_NE(date.find("05"), std::string::npos) << "the short date: " << date;
  Check(page,
        {{"Memo2", 0, 0.220, 179.370, 26.677, -16, 0, "Centro de Imágenes"},
         {"Memo11", 49.4, 43.6, 125.339, 18.677, -13, 8, "HC-778812"},
         {"Memo3", 49.4, 66.4, 125.76, 14, -13, 8, date.c_str()},
         {"Memo4", 7, 66.6, 39, 10, -11, 0, "Fecha"},
         {"Memo6", 7, 48.8, 39, 10, -11, 0, "Record:"},
         {"Memo1", 49.134, 17.677, 124.764, 26.457, -11, 8, "José Núñez"},
         {"Memo5", 6.559, 34.016, 46.559, 10, -11, 0, "Nombre:"}},
        1.27 * k, 1.27 * k);
  EXPECT_EQ(page.objects.size(), 7u);
  for (const auto& o : page.objects) EXPECT_EQ(o.view.font.style, report::kBold) << o.view.name;
}

TEST_F(BuiltInLayoutsTest, SmallLayoutsScriptSetsTheCopyNames) {
  Prepare(form.frxReport1);
  // The script leaves Copyname0 as the number 1 and COPYNAME1 to COPYNAME50 as the texts "0" to
  // "49", so i = 50 reads "49".
  const auto first = report::frxGlobalVariables().Get("Copyname0");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->type, report::Value::Type::Number);
  EXPECT_EQ(first->number, 1);
  for (int i = 1; i <= 50; ++i) {
    const auto v = report::frxGlobalVariables().Get("COPYNAME" + std::to_string(i));
    ASSERT_TRUE(v) << i;
    EXPECT_EQ(v->type, report::Value::Type::Text);
    EXPECT_EQ(v->text, std::to_string(i - 1));
  }
}

TEST_F(BuiltInLayoutsTest, LargeLayoutIsTheSecondReports) {
  Prepare(form.frxReport1_OLD);
  EXPECT_TRUE(ui.shown.empty()) << ui.shown.front();
  ASSERT_EQ(form.frxReport1_OLD.PreparedPages().size(), 1u);
  const report::PreparedPage& page = form.frxReport1_OLD.PreparedPages()[0];
  EXPECT_DOUBLE_EQ(page.paperWidth.InMm(), 105);
  EXPECT_EQ(form.frxReport1_OLD.Options().printer, "Monarch9416");
  const auto& fs = form.frxReport1_OLD.Settings();
  std::string separator;
  // The separator is a char32_t and is appended as UTF-8. The study date 2023-03-05 is expected
  // with the day first: "05", "03", "2023".
  rtl::AppendUtf8(separator, fs.dateSeparator);
  const std::string date = "05" + separator + "03" + separator + "2023";
  Check(page,
        {{"Shape1", 1.780, 5.669, 340.158, 278.665, 0, 0, nullptr},
         {"Memo1", 76.780, 165.386, 257.047, 37.795, -15, 8, "José Núñez"},
         {"Memo7", 4.968, 60.370, 332.638, 56.334, -19, 0, "RM RODILLA"},
         {"Memo9", 148.780, 206.977, 185.047, 37.795, -15, 8, "Ana Gómez"},
         {"Memo10", 128.205, 251.780, 92.634, 22.677, -15, 8, date.c_str()},
         {"Memo11", 64.540, 120.724, 84.625, 26.457, -16, 8, "HC-778812"},
         {"Memo13", 7.559, 165.386, 64.252, 37.795, -15, 0, "NOMBRE"},
         {"Memo14", 8.699, 120.724, 54.652, 26.457, -15, 0, "RECORD"},
         {"Memo15", 7.559, 207.197, 136.252, 37.795, -15, 0, "MEDICO QUE REFIERE"},
         {"Memo8", 5, 286.244, 332.599, 30.016, -13, 0,
          "DEBE CONSERVAR Y  PRESENTAR ESTE RESULTADO AL MOMENTO DE UN PRÓXIMO ESTUDIO"},
         {"Memo17", 273.736, 251.780, 54.972, 22.677, -15, 8, "45"},
         {"Memo18", 231.602, 251.780, 38.665, 22.677, -15, 0, "EDAD"},
         {"img_Logo", 10.2, 8.902, 82.682, 49.841, 0, 0, nullptr},
         {"Memo3", 99.143, 8.682, 234.295, 49.134, -21, 0, "CENTRO DE IMAGENES"},
         {"Memo4", 255, 9.8, 64.634, 14.898, -11, 0, "0000"},
         {"BarCode1", 200.095, 120.724, 0, 20.636, 0, 0, nullptr},
         {"Memo5", 199.750, 142.961, 95.093, 18.898, -13, 0, "RM-2026-04"},
         {"Memo2", 154.134, 120.724, 39.534, 22.677, -15, 0, "CASO"},
         {"Memo6", 7.559, 251.780, 118.268, 22.677, -13, 0, "FECHA REALIZADO"}},
        4.6 * k, 8.6 * k);
  // Drawn in the table's order, each later object over the earlier ones.
  std::vector<std::string> order;
  for (const auto& o : page.objects) order.push_back(o.view.name);
  EXPECT_EQ(order, (std::vector<std::string>{"Shape1", "Memo1", "Memo7", "Memo9", "Memo10",
                                             "Memo11", "Memo13", "Memo14", "Memo15", "Memo8",
                                             "Memo17", "Memo18", "img_Logo", "Memo3", "Memo4",
                                             "BarCode1", "Memo5", "Memo2", "Memo6"}));
  for (const auto& o : page.objects) {
    if (o.view.name == "BarCode1") {
      // The barcode prints the record's rep_euid with the Code 93 extended type.
      ASSERT_TRUE(o.barcode);
      EXPECT_EQ(o.text, "RM-2026-04");
      EXPECT_EQ(o.view.barcode.barType, "bcCode93Extended");
    }
    if (o.view.name == "img_Logo") {
      // The logo: a JFIF JPEG of 117 by 67 pixels at 96 dpi.
      const std::string& jpeg = report::BytesOf(o.view.picture.image);
      ASSERT_GT(jpeg.size(), 20u);
      EXPECT_EQ(jpeg.substr(0, 4), "\xFF\xD8\xFF\xE0");
      EXPECT_EQ(jpeg.substr(6, 5), std::string("JFIF\0", 5));
      EXPECT_EQ(jpeg.substr(13, 5), std::string("\x01\x00\x60\x00\x60", 5)) << "96 dpi";
      const std::size_t sof = jpeg.find("\xFF\xC0");
      ASSERT_NE(sof, std::string::npos);
      EXPECT_EQ(jpeg.substr(sof + 5, 5), std::string("\x00\x43\x00\x75\x03", 5))
          << "67 high, 117 wide, three components";
    }
    if (o.view.name == "Shape1") {
      EXPECT_EQ(o.view.shape.kind, report::ShapeKind::RoundRectangle);
      EXPECT_EQ(o.view.shape.curve, 2);
      EXPECT_EQ(o.view.frame.left.color, report::Color::Rgb(0xCCCCCC));
      EXPECT_EQ(o.view.frame.left.width, 4);
    }
  }
}

}  // namespace
}  // namespace quenlap
