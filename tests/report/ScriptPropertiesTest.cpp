// The tables of object properties the script reads and writes, and the overlay its changes go to.
#include "report/ScriptProperties.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <utility>

#include "report/script/Operations.h"

namespace quenlap::report {
namespace {

using script::ScriptValue;

// Compares every field, so an equal number with a different type or leftover text still counts as
// a difference. Number uses ==, so a value must come back exactly, not merely close.
bool Same(const ScriptValue& a, const ScriptValue& b) {
  return a.type == b.type && a.integer == b.integer && a.number == b.number && a.text == b.text &&
         a.bits == b.bits;
}

// A view of `kind` whose every property the tables name differs from the designer's default.
View Changed(ViewKind kind) {
  View v;
  v.kind = kind;
  v.visible = false;
  // Place and size all differ from a fresh View's, so the rows for left, top, width and height
  // have a difference to detect.
  v.left = 3, v.top = 4, v.width = 50, v.height = 20;
  // Font, frame, memo, barcode and check box fields are changed together, because each row is
  // checked only for the kinds its has predicate accepts and must find a difference there.
  v.font = {"Carlito", -16, Color::Rgb(0x123456), kBold | kItalic, 1};
  v.fill = Color::Rgb(0xABCDEF);
  v.frame.typ = kFrameLeft | kFrameBottom;
  v.frame.left.color = Color::Rgb(0x00FF00);
  v.frame.left.width = 2.5;
  v.memo.text = "changed";
  v.memo.hAlign = HAlign::Right;
  v.memo.vAlign = VAlign::Center;
  v.memo.wordWrap = false;
  v.memo.displayFormat = {FormatKind::Numeric, "%2.3f", ","};
  v.barcode.text = "4711";
  v.checkBox.checked = false;
  return v;
}

template <class Object>
void ExpectNamesUniqueAndLowerCase(std::span<const ScriptProperty<Object>> table) {
  // Keyed by name and has predicate together: one name may appear in several rows for different
  // objects, but the same pair twice fails.
  std::set<std::pair<std::string_view, bool (*)(const Object&)>> seen;
  for (const ScriptProperty<Object>& p : table) {
    SCOPED_TRACE(std::string(p.name));
    EXPECT_TRUE(seen.emplace(p.name, p.has).second) << "a row twice";
    for (const char c : p.name) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c)));
    // A row without a getter is only a step in a dotted path, so it must not have a setter either.
    EXPECT_TRUE(p.get || !p.set) << "a part on the way to a value cannot be set";
  }
}

// Each row's Set writes where its Get reads: a value read from a changed object and set on a
// plain one reads back the same, and differs from what the plain one read before.
TEST(ScriptPropertiesTest, EveryViewPropertySetsWhatItGets) {
  ExpectNamesUniqueAndLowerCase(ViewProperties());
  const FormatSettings fs;
  const ViewKind kinds[] = {ViewKind::Memo,      ViewKind::SysMemo,  ViewKind::Barcode,
                            ViewKind::Barcode2D, ViewKind::CheckBox, ViewKind::Picture,
                            ViewKind::Shape};
  // Collects every name met by some kind, rows without a getter included, for the check after the
  // loop.
  std::set<std::string_view> walked;
  for (const ViewKind kind : kinds) {
    const View changed = Changed(kind);
    for (const ScriptProperty<View>& p : ViewProperties()) {
      // Skips rows whose has predicate rejects this kind; rows without a predicate apply to every
      // kind.
      if (p.has && !p.has(changed)) continue;
      SCOPED_TRACE(testing::Message() << p.name << " of kind " << static_cast<int>(kind));
      walked.insert(p.name);
      if (!p.get) continue;
      // A fresh View of the same kind supplies the defaults the changed value must differ from.
      View plain;
      plain.kind = kind;
      if (!p.set) {
        // Read only: what it reads follows the object.
        EXPECT_FALSE(Same(p.get(plain), p.get(changed)));
        continue;
      }
      const ScriptValue wanted = p.get(changed);
      EXPECT_FALSE(Same(p.get(plain), wanted)) << "the changed view must differ here";
      // Setting the changed value on the plain view and reading it back shows that set writes what
      // get reads. The check before rules out passing because both already agreed.
      p.set(plain, wanted, fs);
      EXPECT_TRUE(Same(p.get(plain), wanted));
    }
  }
  // Each row must apply to at least one of the listed kinds, so a row for a kind no case covers is
  // caught.
  for (const ScriptProperty<View>& p : ViewProperties()) {
    EXPECT_TRUE(walked.count(p.name)) << p.name << " belongs to no kind of object";
  }
}

TEST(ScriptPropertiesTest, BandsSetVisibilityAndHeightAndReadTheirPlace) {
  ExpectNamesUniqueAndLowerCase(BandProperties());
  Band template_;
  template_.top = 7, template_.left = 1, template_.width = 90, template_.height = 12;
  template_.child = "Child1";
  const FormatSettings fs;
  for (const ScriptProperty<ScriptBand>& p : BandProperties()) {
    SCOPED_TRACE(std::string(p.name));
    ASSERT_TRUE(p.get);
    // Every band row must apply to a band whose script state is default.
    ASSERT_TRUE(!p.has || p.has(ScriptBand{&template_, {}})) << "a master data band has it";
    // band and changed differ in each state value, so every settable row has something to copy.
    ScriptBand band{&template_, {true, 12, 0, "", "", false, 0, 0, {}}};
    const ScriptBand changed{&template_, {false, 30, 3, "Sales", "Child2", true, 4, 5.5, {}}};
    if (!p.set) {
      // Read-only rows read the template, whose place is non-zero and whose child is "Child1". A
      // zero number with empty text would mean the row read the state instead.
      EXPECT_TRUE(p.get(band).number != 0 || !p.get(band).text.empty())
          << "reads the template's place or chain";
      continue;
    }
    p.set(band, p.get(changed), fs);
    EXPECT_TRUE(Same(p.get(band), p.get(changed)));
  }
  // Sets wrote only the ScriptBand state; template_ keeps its 12 even after changed's values were
  // copied.
  EXPECT_EQ(template_.height, 12) << "the template's band is never written";
}

TEST(ScriptPropertiesTest, SubreportsAndPagesSetWhatTheyGet) {
  ExpectNamesUniqueAndLowerCase(SubreportProperties());
  const FormatSettings fs;
  // changedSub differs from a default Subreport in visibility and place, which the loop requires
  // of every row.
  Subreport changedSub;
  changedSub.visible = false;
  changedSub.left = 40, changedSub.top = 8;
  for (const ScriptProperty<Subreport>& p : SubreportProperties()) {
    SCOPED_TRACE(std::string(p.name));
    // Every subreport row must be both readable and settable.
    ASSERT_TRUE(p.get && p.set);
    Subreport sub;
    EXPECT_FALSE(Same(p.get(sub), p.get(changedSub)));
    p.set(sub, p.get(changedSub), fs);
    EXPECT_TRUE(Same(p.get(sub), p.get(changedSub)));
  }

  ExpectNamesUniqueAndLowerCase(PageProperties());
  Page page;
  page.leftMargin = 5, page.rightMargin = 6, page.topMargin = 7, page.bottomMargin = 8;
  const ScriptPage changed{&page, {false, 100, 50}};
  for (const ScriptProperty<ScriptPage>& p : PageProperties()) {
    SCOPED_TRACE(std::string(p.name));
    ASSERT_TRUE(p.get);
    ScriptPage plain{&page, {true, 210, 297}};
    if (!p.set) {
      // Each margin reads the page's own, the right one.
      const std::map<std::string_view, double> margins = {
          {"leftmargin", 5}, {"rightmargin", 6}, {"topmargin", 7}, {"bottommargin", 8}};
      // Read-only page rows must be exactly the four margins, each reading the value set on page
      // above rather than the state.
      ASSERT_TRUE(margins.contains(p.name));
      EXPECT_EQ(p.get(plain).number, margins.at(p.name));
      continue;
    }
    EXPECT_FALSE(Same(p.get(plain), p.get(changed)));
    p.set(plain, p.get(changed), fs);
    EXPECT_TRUE(Same(p.get(plain), p.get(changed)));
  }
}

TEST(ScriptPropertiesTest, ColoursTheScriptCannotNameAreRunTimeErrors) {
  // A default View has the rows a memo has, so font.color must be found and settable.
  const ScriptProperty<View>* color = FindProperty(ViewProperties(), "font.color", View{});
  ASSERT_TRUE(color && color->set);
  View v;
  // An integer no colour can be built from is reported as script::RuntimeError, which the script
  // meets at run time.
  EXPECT_THROW(color->set(v, ScriptValue::Integer(0x7FFFFFFF), FormatSettings{}),
               script::RuntimeError);
  EXPECT_EQ(FindProperty(ViewProperties(), "checked", View{}), nullptr) << "a memo has none";
}

TEST(ObjectOverlayTest, ChangesGoToCopiesAndTheTemplateStaysAsLoaded) {
  Report report;
  report.pages.emplace_back();
  Page& page = report.pages.back();
  page.name = "Page1";
  page.bands.emplace_back();
  page.bands.back().name = "MasterData1";
  page.bands.back().height = 20;
  page.bands.back().views.emplace_back();
  page.bands.back().views.back().name = "Memo1";
  page.bands.back().views.back().memo.text = "as designed";
  page.bands.back().subreports.emplace_back();
  page.bands.back().subreports.back().name = "Sub1";

  // The overlay leaves the loaded report as it is and holds copies of the objects the script
  // edits; reads go through it to see those copies.
  ObjectOverlay overlay(report);
  // Find matches names regardless of case and returns the name as the report spells it.
  const ObjectOverlay::Target memo = overlay.Find("MEMO1");
  ASSERT_TRUE(memo.view);
  EXPECT_EQ(memo.name, "Memo1");
  // Until an object is edited, Read hands back the template object itself, so objects that are
  // only read are never copied.
  EXPECT_EQ(&overlay.Read(*memo.view), memo.view) << "unchanged: the template's own";
  overlay.Edit(*memo.view).memo.text = "scripted";
  EXPECT_EQ(overlay.Read(*memo.view).memo.text, "scripted");
  // A second Edit returns the same copy, so changes accumulate.
  overlay.Edit(*memo.view).memo.text += "!";
  EXPECT_EQ(overlay.Read(*memo.view).memo.text, "scripted!") << "one copy per object";

  const ObjectOverlay::Target band = overlay.Find("masterdata1");
  ASSERT_TRUE(band.band);
  overlay.Edit(*band.band).height = 40;
  overlay.Edit(*band.band).visible = false;
  // Height and Visible for a band read its edited copy.
  EXPECT_EQ(overlay.Height(*band.band), 40);
  EXPECT_FALSE(overlay.Visible(*band.band));

  const ObjectOverlay::Target sub = overlay.Find("Sub1");
  ASSERT_TRUE(sub.subreport);
  // SetVisible changes a subreport's visibility without an Edit call, and Visible reads it back.
  overlay.SetVisible(*sub.subreport, false);
  EXPECT_FALSE(overlay.Visible(*sub.subreport));

  overlay.Edit(*sub.subreport).left = 30;
  EXPECT_EQ(overlay.Read(*sub.subreport).left, 30);

  const ObjectOverlay::Target pageOne = overlay.Find("Page1");
  ASSERT_TRUE(pageOne.page);
  overlay.Edit(*pageOne.page).visible = false;
  overlay.Edit(*pageOne.page).paperWidth = 80;
  EXPECT_FALSE(overlay.Read(*pageOne.page).visible);
  EXPECT_EQ(overlay.Read(*pageOne.page).paperWidth, 80);
  // An unknown name gives a Target that reports nothing found.
  EXPECT_FALSE(overlay.Find("Memo2").Found());

  // The child chain follows the script; a name that is no band ends it.
  EXPECT_EQ(overlay.Child(page, *band.band), nullptr);
  // Unlike Find, Child compares the child name exactly, so the lower-case spelling finds no band.
  overlay.Edit(*band.band).child = "masterdata1";
  EXPECT_EQ(overlay.Child(page, *band.band), nullptr) << "names match as written";
  overlay.Edit(*band.band).child = "MasterData1";
  // A band may name itself as its child; Child returns the band named, here the same one.
  EXPECT_EQ(overlay.Child(page, *band.band), band.band);

  // All edits above went to copies, so the loaded report still holds its designed values.
  const Band& loaded = report.pages[0].bands[0];
  EXPECT_EQ(loaded.views[0].memo.text, "as designed");
  EXPECT_EQ(loaded.height, 20);
  EXPECT_TRUE(loaded.visible);
  EXPECT_TRUE(loaded.subreports[0].visible);
  EXPECT_EQ(loaded.subreports[0].left, 0);
  EXPECT_TRUE(loaded.child.empty());
  EXPECT_TRUE(report.pages[0].visible);
  EXPECT_EQ(report.pages[0].paperWidth, 210);
}

}  // namespace
}  // namespace quenlap::report
