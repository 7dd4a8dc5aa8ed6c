// Inherited templates: the parent's file name, the child's differences applied to its parent, and
// chains of parents.
#include <gtest/gtest.h>

#include <map>

#include "EngineFixture.h"
#include "report/TemplateReader.h"

namespace quenlap::report::test {
namespace {

// Feeds ParentFileName the kinds of ParentReport value a template may hold and expects only the
// final file name back. Folders are dropped whether backslash or slash separates them, and a share
// or a drive prefix such as "C:" counts as a folder. A name such as "..fr3", which only starts
// with dots, is still a file.
TEST(TemplateInheritanceTest, TheParentIsNamedByItsFileNameAlone) {
  const struct {
    const char* parentReport;
    const char* name;
  } good[] = {
      {"Base.fr3", "Base.fr3"},
      {R"(C:\Reports\Base.fr3)", "Base.fr3"},
      {R"(..\Base.fr3)", "Base.fr3"},
      {"sub/Base.fr3", "Base.fr3"},
      {"/etc/../Base.fr3", "Base.fr3"},
      {R"(\\server\share\Base.fr3)", "Base.fr3"},
      {"C:Base.fr3", "Base.fr3"},  // a drive's own folder is still a folder
      {"..fr3", "..fr3"},
      {"My Base.fr3", "My Base.fr3"},
  };
  // A failing row is reported under its raw value. The expected name is wrapped in std::optional
  // so that EXPECT_EQ compares the found and the not-found results in the same way.
  for (const auto& row : good) {
    SCOPED_TRACE(row.parentReport);
    EXPECT_EQ(ParentFileName(row.parentReport), std::optional<std::string>(row.name));
  }
  // These values name no file: empty, a lone dot or double dot with or without folders before it,
  // a trailing separator, a bare drive, and a control character inside the name. Each must give
  // std::nullopt rather than some fallback name.
  const struct {
    const char* parentReport;
    const char* why;
  } bad[] = {
      {"", "names nothing"},
      {".", "the folder itself"},
      {"..", "the folder above"},
      {R"(C:\Reports\..)", "the folder above, after the folders"},
      {"sub/.", "the folder itself, after the folders"},
      {R"(C:\Reports\)", "a folder"},
      {"C:", "a drive"},
      {"Base\n.fr3", "a control character"},
  };
  for (const auto& row : bad) {
    SCOPED_TRACE(row.why);
    EXPECT_EQ(ParentFileName(row.parentReport), std::nullopt);
  }
}

// Templates served by name to the reader, and the names it asked for.
struct Files {
  // Template contents keyed by the exact name the reader asks for. std::map compares the bytes, so
  // the lookup is case-sensitive.
  std::map<std::string, std::string> bytes;
  // Every name requested, in call order and including those not found, so a test can check that
  // the reader asked once and only for the expected file.
  std::vector<std::string> asked;

  // The returned loader captures this, so the Files object must outlive every LoadTemplate or
  // engine call that uses it. A missing name yields a ParentFile with no bytes and the reason
  // "there is no such file", which the reader quotes in its problem, as the missing-grandparent
  // row expects.
  ParentLoader Loader() {
    return [this](const std::string& name) {
      asked.push_back(name);
      const auto found = bytes.find(name);
      if (found == bytes.end()) return ParentFile{std::nullopt, "there is no such file"};
      return ParentFile{found->second, ""};
    };
  }
};

// Every problem ends with a newline, so no problems give "" and one problem gives its text plus
// "\n", the form the expected strings in the tables use.
std::string Joined(const LoadResult& result) {
  std::string text;
  for (const std::string& p : result.problems) text += p + "\n";
  return text;
}

// What a reader of the model sees: pages in order, each with its bands and their objects in
// drawing order, each object with its text and left edge.
std::string Outline(const Report& report) {
  // Data-set names come first, in braces, so a changed list shows at the start of the string.
  std::string out;
  for (const std::string& ds : report.dataSets) out += "{" + ds + "} ";
  for (const Page& page : report.pages) {
    // The paper width is truncated to whole millimetres, so kBase's "50,8" prints as 50mm and the
    // child's PaperWidth="62" as 62mm.
    out += page.name + "(" + std::to_string(static_cast<int>(page.paperWidth)) + "mm)";
    for (const Band& band : page.bands) {
      out += " [" + band.name;
      // Band objects carry their left edge after "@", so a moved object shows as a changed number,
      // for example Patient@12 when the child sets Left="12".
      for (const View& view : band.views) {
        out += " " + view.name + "=" + view.memo.text + "@" +
               std::to_string(static_cast<int>(view.left));
      }
      out += "]";
    }
    for (const View& view : page.views) out += " " + view.name + "=" + view.memo.text;
    out += ";";
  }
  return out;
}

// The parent served as "Base.fr3" in most rows: one data set and one report page whose single
// master band holds Clinic and then Patient, both at left 0, with a decimal-comma paper width.
constexpr const char* kBase = R"(<?xml version="1.0" encoding="utf-8" standalone="no"?>
<TfrxReport Version="6.9.12" ScriptText.Text="begin&#13;&#10;end.">
  <Datasets><item DataSetName="FR1"/></Datasets>
  <TfrxDataPage Name="Data" Height="1000" Left="0" Top="0" Width="1000"/>
  <TfrxReportPage Name="Page1" PaperWidth="50,8" PaperHeight="25,4" LeftMargin="1" RightMargin="1" TopMargin="1" BottomMargin="1">
    <TfrxMasterData Name="MasterData1" Height="80" Left="0" Top="16" Width="180" RowCount="1">
      <TfrxMemoView Name="Clinic" Left="0" Top="0" Width="100" Height="18" Text="Clinica Norte"/>
      <TfrxMemoView Name="Patient" Left="0" Top="20" Width="100" Height="18" Text="[FR1.&#34;LNAME&#34;]"/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>
)";

constexpr const char* kBaseOutline =
    R"({FR1} Page1(50mm) [MasterData1 Clinic=Clinica Norte@0 Patient=[FR1."LNAME"]@0];)";

// root is spliced into the <inherited> opening as extra attributes, and parent becomes
// ParentReport verbatim. Passing "" therefore produces ParentReport="", which the refusal test
// needs.
std::string Child(const std::string& content, const std::string& root = "",
                  const std::string& parent = "Base.fr3") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<inherited "
         "ParentReport=\"" +
         parent + "\" " + root + ">\r\n" + content + "\r\n</inherited>\r\n";
}

// A child whose band holds `content`, between the markers of the parent's page and band.
std::string InBand(const std::string& content, const std::string& parent = "Base.fr3") {
  // The two markers name the parent's Page1 and MasterData1, so the content lands inside the
  // parent's band.
  return Child(R"(<inherited Name="Page1"><inherited Name="MasterData1">)" + content +
                   "</inherited></inherited>",
               "", parent);
}

// Each row merges one child into kBase and checks the outline and the problem text. For example,
// "a new object goes after the parent's object the child names before it" expects Clinic, Room,
// Patient, because Room follows the Clinic marker.
TEST(TemplateInheritanceTest, TheChildIsItsParentWithItsDifferences) {
  const struct {
    const char* rule;
    std::string child;
    std::string outline;
    const char* problems;
  } rows[] = {
      {"markers alone change nothing", InBand(R"(<inherited Name="Clinic"/>)"), kBaseOutline, ""},
      {"a marker's attributes replace the parent's",
       InBand(R"(<inherited Name="Clinic" Text="Clinica Sur" Left="30"/>)"),
       R"({FR1} Page1(50mm) [MasterData1 Clinic=Clinica Sur@30 Patient=[FR1."LNAME"]@0];)", ""},
      {"an element of the parent's kind named in another case changes it too",
       Child(R"(<TfrxReportPage Name="PAGE1" PaperWidth="62"><TfrxMasterData Name="masterdata1">)"
             R"(<TfrxMemoView Name="patient" Left="12"/></TfrxMasterData></TfrxReportPage>)"),
       R"({FR1} Page1(62mm) [MasterData1 Clinic=Clinica Norte@0 Patient=[FR1."LNAME"]@12];)", ""},
      {"a new object goes after the parent's object the child names before it",
       InBand(R"(<inherited Name="Clinic"/><TfrxMemoView Name="Room" Text="Sala 2"/>)"
              R"(<inherited Name="Patient"/>)"),
       R"({FR1} Page1(50mm) [MasterData1 Clinic=Clinica Norte@0 Room=Sala 2@0 )"
       R"(Patient=[FR1."LNAME"]@0];)",
       ""},
      {"a new object before any marker goes before the next one",
       InBand(R"(<TfrxMemoView Name="Room" Text="Sala 2"/><inherited Name="Patient"/>)"),
       R"({FR1} Page1(50mm) [MasterData1 Clinic=Clinica Norte@0 Room=Sala 2@0 )"
       R"(Patient=[FR1."LNAME"]@0];)",
       ""},
      {"a new object without markers goes last, over the parent's",
       InBand(R"(<TfrxMemoView Name="Room" Text="Sala 2"/>)"),
       R"({FR1} Page1(50mm) [MasterData1 Clinic=Clinica Norte@0 Patient=[FR1."LNAME"]@0 )"
       R"(Room=Sala 2@0];)",
       ""},
      {"a new band and a new page",
       Child(R"(<inherited Name="Page1"><TfrxPageFooter Name="Foot" Height="20" Top="100" )"
             R"(Width="180"><TfrxMemoView Name="Note" Text="fin"/></TfrxPageFooter></inherited>)"
             R"(<TfrxReportPage Name="Page2" PaperWidth="100" PaperHeight="50"/>)"),
       R"({FR1} Page1(50mm) [MasterData1 Clinic=Clinica Norte@0 Patient=[FR1."LNAME"]@0] )"
       R"([Foot Note=fin@0];Page2(100mm);)",
       ""},
      {"a list is the child's whole list",
       Child(R"(<Datasets><item DataSetName="Other"/><item DataSetName="FR1"/></Datasets>)"),
       R"({Other} {FR1} Page1(50mm) [MasterData1 Clinic=Clinica Norte@0 )"
       R"(Patient=[FR1."LNAME"]@0];)",
       ""},
      {"a marker naming what the parent lacks is told and left out",
       InBand(
           R"(<inherited Name="Ghost" Text="x"/><inherited Name="Shade"/><inherited Name="Ghost"/>)"),
       kBaseOutline,
       "The template changes what its parent template \"Base.fr3\" does not have; the changes "
       "are left out: \"Ghost\", \"Shade\".\n"},
      {"a report element naming its parent is read the same",
       R"(<?xml version="1.0"?><TfrxReport Version="6.9.12" ParentReport="C:\Reports\Base.fr3">)"
       R"(<inherited Name="Page1"><inherited Name="MasterData1"><inherited Name="Clinic" )"
       R"(Text="Clinica Sur"/></inherited></inherited></TfrxReport>)",
       R"({FR1} Page1(50mm) [MasterData1 Clinic=Clinica Sur@0 Patient=[FR1."LNAME"]@0];)", ""},
  };
  // Each row gets a fresh Files and Report, so the asked list and the model hold only that row's
  // load.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rule);
    Files files{{{"Base.fr3", kBase}}, {}};
    Report report;
    const LoadResult result = LoadTemplate(row.child, report, {}, files.Loader());
    EXPECT_TRUE(result.loaded);
    // Exactly one request, for "Base.fr3": the parent is read once even when the child names
    // several of its objects.
    EXPECT_EQ(files.asked, std::vector<std::string>{"Base.fr3"});
    EXPECT_EQ(Outline(report), row.outline);
    EXPECT_EQ(Joined(result), row.problems);
  }
}

// The child's root sets ScriptText.Text. The expected script shows the child's value replacing
// kBase's, with the "&#13;&#10;" references turned into "\r\n".
TEST(TemplateInheritanceTest, TheChildsReportAttributesWinAndTheChainEndsInIt) {
  Files files{{{"Base.fr3", kBase}}, {}};
  Report report;
  const LoadResult result = LoadTemplate(
      Child("", R"(ScriptText.Text="begin&#13;&#10;  Clinic.Text := 'x';&#13;&#10;end.")"), report,
      {}, files.Loader());
  EXPECT_TRUE(result.loaded);
  EXPECT_EQ(report.scriptText, "begin\r\n  Clinic.Text := 'x';\r\nend.");
  // ParentReport is not a property left unread.
  EXPECT_EQ(Joined(result), "");
}

// A template inheriting from `parent` that sets the band's Clinic text to `text`.
std::string Level(const std::string& parent, const std::string& text) {
  // Each level overrides only the Clinic text, so the merged text shows which level's change won.
  return InBand(R"(<inherited Name="Clinic" Text=")" + text + "\"/>", parent);
}

// The template under test is Child("", "", "P1.fr3"), so P1 is its first parent and each row's map
// fixes the chain above it. In the four-level row the chain is P1, P2, P3, Base, and P1's "one" is
// the nearest change. In the fifth-level row Base would be the fifth parent, and it is refused by
// name.
TEST(TemplateInheritanceTest, ParentsChainUpToFourLevelsAndNeverLoop) {
  const struct {
    const char* what;
    std::map<std::string, std::string> files;
    bool loaded;
    const char* clinic;  // the merged text, when loaded
    const char* problems;
  } rows[] = {
      {"four levels, the nearest change wins",
       {{"P1.fr3", Level("P2.fr3", "one")},
        {"P2.fr3", Level("P3.fr3", "two")},
        {"P3.fr3", Level("Base.fr3", "three")},
        {"Base.fr3", kBase}},
       true,
       "one",
       ""},
      {"a level that changes nothing keeps its parent's",
       {{"P1.fr3", Child("", "", "P2.fr3")},
        {"P2.fr3", Level("Base.fr3", "two")},
        {"Base.fr3", kBase}},
       true,
       "two",
       ""},
      {"a fifth level is refused by its name",
       {{"P1.fr3", Level("P2.fr3", "one")},
        {"P2.fr3", Level("P3.fr3", "two")},
        {"P3.fr3", Level("P4.fr3", "three")},
        {"P4.fr3", Level("Base.fr3", "four")},
        {"Base.fr3", kBase}},
       false,
       nullptr,
       "The template has more than 4 levels of parent templates; \"Base.fr3\" is one too many.\n"},
      {"a circle",
       {{"P1.fr3", Level("P2.fr3", "one")}, {"P2.fr3", Level("P1.fr3", "two")}},
       false,
       nullptr,
       "The template's parent templates inherit in a circle: \"P1.fr3\" is its own ancestor.\n"},
      {"a template that is its own parent",
       {{"P1.fr3", Level("P1.fr3", "one")}},
       false,
       nullptr,
       "The template's parent templates inherit in a circle: \"P1.fr3\" is its own ancestor.\n"},
      {"a missing grandparent",
       {{"P1.fr3", Level("Gone.fr3", "one")}},
       false,
       nullptr,
       "The parent template \"Gone.fr3\" could not be loaded: there is no such file.\n"},
      {"a parent that is not a template",
       {{"P1.fr3", "<html>Not Found</html>"}},
       false,
       nullptr,
       "In the parent template \"P1.fr3\": The file is not a report template.\n"},
      {"a parent naming no file",
       {{"P1.fr3", Level(R"(C:\Reports\..)", "one")}},
       false,
       nullptr,
       "The parent template \"P1.fr3\" names \"C:\\Reports\\..\" as its parent template, which "
       "is not a file name.\n"},
      {"an inherited parent naming no parent",
       {{"P1.fr3", "<inherited><inherited Name=\"Page1\"/></inherited>"}},
       false,
       nullptr,
       "The parent template \"P1.fr3\" inherits from another template but does not name it.\n"},
      {"a damaged parent prints what it holds and says so",
       {{"P1.fr3",
         std::string(kBase).substr(0, std::string(kBase).find(R"(<TfrxMemoView Name="Patient")"))}},
       true,
       "Clinica Norte",
       "In the parent template \"P1.fr3\": The template is damaged near byte"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Files files{row.files, {}};
    Report report;
    // The template itself changes nothing of its parent's.
    const LoadResult result = LoadTemplate(Child("", "", "P1.fr3"), report, {}, files.Loader());
    EXPECT_EQ(result.loaded, row.loaded);
    // For every row, including the circle and the fifth-level rows, the loader is asked at most
    // kMaxParents times.
    EXPECT_LE(files.asked.size(), static_cast<std::size_t>(kMaxParents));
    // An empty expected text demands no problems at all. Otherwise only the start is compared,
    // because the damaged-parent message goes on with a byte position.
    if (row.problems[0] == '\0') {
      EXPECT_EQ(Joined(result), "");
    } else {
      EXPECT_TRUE(Joined(result).starts_with(row.problems)) << Joined(result);
    }
    if (!row.loaded) {
      EXPECT_TRUE(report.pages.empty()) << "a parent that fails leaves the report empty";
      continue;
    }
    // The first object of the first band is Clinic in every chain, so its text is the merged
    // result.
    ASSERT_EQ(report.pages.size(), 1u);
    ASSERT_FALSE(report.pages[0].bands.empty());
    ASSERT_FALSE(report.pages[0].bands[0].views.empty());
    EXPECT_EQ(report.pages[0].bands[0].views[0].memo.text, row.clinic);
  }
}

// Called with no loader argument, an inherited template cannot be completed. The load fails with a
// problem naming the parent instead of printing the child's differences alone.
TEST(TemplateInheritanceTest, WithoutALoaderTheParentIsNotRead) {
  Report report;
  const LoadResult result = LoadTemplate(Child(""), report, {});
  EXPECT_FALSE(result.loaded);
  EXPECT_EQ(Joined(result),
            "The template inherits from \"Base.fr3\", and no parent template can be read here.\n");
}

// One Files and one Report serve both loads. On an <inherited> root an empty ParentReport is
// refused. On the TfrxReport root built by Template it is ignored and the report loads its one
// page. files.asked stays empty across both loads.
TEST(TemplateInheritanceTest, AnEmptyParentNameIsRefusedUnlessAReportElementHasIt) {
  Files files{{{"Base.fr3", kBase}}, {}};
  Report report;
  LoadResult result = LoadTemplate(Child("", "", ""), report, {}, files.Loader());
  EXPECT_FALSE(result.loaded);
  EXPECT_EQ(Joined(result),
            "The template names \"\" as its parent template, which is not a file name.\n");
  // A report of its own, as it always printed; the attribute stays one the reader does not use.
  result = LoadTemplate(
      Template(Memo("M", "x"), R"(PaperWidth="50" PaperHeight="25")", R"(ParentReport="")"), report,
      {}, files.Loader());
  EXPECT_TRUE(result.loaded);
  EXPECT_EQ(report.pages.size(), 1u);
  EXPECT_TRUE(files.asked.empty());
}

// LoadParent is assigned before LoadFromBytes, because the parent is requested while the bytes are
// loaded, as the check right after loading shows.
TEST(TemplateInheritanceTest, TheEngineAsksItsLoaderAndPreparesTheMergedLabel) {
  EngineFixture f;
  Files files{{{"Base.fr3", kBase}}, {}};
  f.engine.LoadParent = files.Loader();
  ASSERT_TRUE(f.engine.LoadFromBytes(InBand(R"(<inherited Name="Clinic" Text="Clinica Sur"/>)")));
  EXPECT_EQ(files.asked, std::vector<std::string>{"Base.fr3"});
  f.engine.AddDataSet(f.FR1);
  EXPECT_TRUE(f.engine.PrepareReport()) << (f.ui.messages.empty() ? "" : f.ui.messages[0]);
  ASSERT_EQ(f.engine.PreparedPages().size(), 1u);
}

}  // namespace
}  // namespace quenlap::report::test
