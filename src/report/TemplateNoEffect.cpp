// Attributes that cannot change the printed label: read and dropped without a word. An attribute
// that changes what prints is not listed here; until the engine does what it says, it is reported.
#include <string_view>

#include "report/TemplateAttrs.h"

namespace quenlap::report::detail {

namespace {

// One row of the table: an attribute of one kind of element (`holder`) that is dropped without a
// problem, with the reason it cannot change the print; neither function here reads `why`, which
// keeps the reason beside the name.
struct NoEffect {
  AttrHolder holder;
  std::string_view name;  // ending in ".": every attribute starting so
  std::string_view why;
};

using H = AttrHolder;

// Shared reasons, so rows with the same cause carry one text.
constexpr std::string_view kDesigner = "the designer's own setting; nothing prints from it";
constexpr std::string_view kForm = "the report component on the form of the program that owned it";
constexpr std::string_view kPreview = "acts in an on-screen preview; paper has none";
constexpr std::string_view kExport = "read by file exports only";
constexpr std::string_view kSubreportBox = "a subreport's box draws nothing; its page prints";
constexpr std::string_view kNoText = "a text's setting on a line, shape or chart, which draw none";

// Rows act only for their own holder, so a name such as Tag is listed once per holder that has it;
// a name ending in "." (PreviewOptions., Frame., Hyperlink.) stands for every attribute starting
// so, while one with an inner dot only (Memo.Text, HGuides.Text) is one exact attribute.
constexpr NoEffect kNoEffect[] = {
    {H::Report, "IniFile", "where the designer keeps its settings"},
    {H::Report, "StoreInDFM", "whether the owning program keeps the template in its form"},
    {H::Report, "Name", kForm},
    {H::Report, "Left", kForm},
    {H::Report, "Top", kForm},
    {H::Report, "Tag", kForm},
    {H::Report, "Restrictions", kDesigner},
    {H::Report, "ShowProgress", "a progress window while preparing"},
    {H::Report, "OldStyleProgress", "a progress window while preparing"},
    {H::Report, "PreviewOptions.", kPreview},
    {H::Report, "Preview", "the preview window of the program that owned it"},
    {H::Report, "DotMatrixReport", "marks a report of dot-matrix pages, which are read as such"},
    {H::Report, "ReportOptions.",
     "what the designer records about the file: author, dates, "
     "description, version (the password is read before)"},
    {H::Page, "HGuides.Text", "guide lines drawn in the designer"},
    {H::Page, "VGuides.Text", "guide lines drawn in the designer"},
    {H::Page, "LargeDesignHeight", "the page's height while it is edited"},
    {H::Page, "Left", "the page's place in the designer's window"},
    {H::Page, "Top", "the page's place in the designer's window"},
    {H::Page, "Width", "the page's size in the designer's window; the paper's is read"},
    {H::Page, "Height", "the page's size in the designer's window; the paper's is read"},
    {H::Page, "Tag", kForm},
    {H::Page, "ShowHint", kPreview},
    {H::Band, "Tag", kForm},
    {H::Band, "ShowHint", kPreview},
    {H::Band, "Hint", kPreview},
    {H::Band, "Restrictions", kDesigner},
    {H::Band, "Editable", kPreview},
    {H::Band, "AllowVectorExport", kExport},
    {H::Band, "OutlineText", "the preview's outline of the report"},
    {H::Band, "Description", kDesigner},
    {H::Object, "Tag", kForm},
    {H::Object, "TagStr", kForm},
    {H::Object, "ShowHint", kPreview},
    {H::Object, "Hint", kPreview},
    {H::Object, "Cursor", kPreview},
    {H::Object, "URL", kPreview},
    {H::Object, "Hyperlink.", "a link's target, followed from a preview or an export"},
    {H::Object, "OnPreviewClick", kPreview},
    {H::Object, "OnPreviewDblClick", kPreview},
    {H::Object, "OnMouseEnter", kPreview},
    {H::Object, "OnMouseLeave", kPreview},
    {H::Object, "Editable", kPreview},
    {H::Object, "Restrictions", kDesigner},
    {H::Object, "AllowVectorExport", kExport},
    {H::Object, "Description", kDesigner},
    {H::Object, "Command",
     "a dot-matrix printer's escape codes; a PDF or a raster label has no such printer"},
    // Bounds of the steps that fit the content to its box; they act in a scaling mode only, and
    // no template seen names one (a mode would be told).
    {H::Object, "ContentScaleOptions.Constraints.", "bounds of a content scaling left off"},
    {H::Text, "IndexTag", "an entry of an exported document's index"},
    {H::Subreport, "Tag", kForm},
    {H::Subreport, "ShowHint", kPreview},
    {H::Subreport, "Hint", kPreview},
    {H::Subreport, "Restrictions", kDesigner},
    {H::Subreport, "AllowVectorExport", kExport},
    {H::Subreport, "Description", kDesigner},
    // Older templates, converted, give every object a text object's settings; a subreport prints
    // its page's content and nothing of its own box.
    {H::Subreport, "TagStr", kForm},
    {H::Subreport, "Hyperlink.", "a link's target, followed from a preview or an export"},
    {H::Subreport, "Color", kSubreportBox},
    {H::Subreport, "Frame.", kSubreportBox},
    {H::Subreport, "GapX", kSubreportBox},
    {H::Subreport, "GapY", kSubreportBox},
    {H::Subreport, "Memo.Text", kSubreportBox},
    {H::Drawing, "GapX", kNoText},
    {H::Drawing, "GapY", kNoText},
    {H::Drawing, "Memo.Text", kNoText},
};

}  // namespace

// Walks the whole table on each call and marks on `a` only the rows of `holder`; the readers of
// the report, pages, bands and subreports call it before Leftover, so an attribute listed here
// never reaches the unknown properties those readers collect.
void IgnoreWithoutEffect(Attrs& a, AttrHolder holder) {
  for (const NoEffect& row : kNoEffect) {
    if (row.holder != holder) continue;
    // The trailing dot alone picks the kind of match: "ContentScaleOptions.Constraints." goes to
    // IgnorePrefix and covers every attribute below it, "HGuides.Text" goes to Ignore and covers
    // that name only.
    if (row.name.ends_with('.')) {
      a.IgnorePrefix(row.name);
    } else {
      a.Ignore({row.name});
    }
  }
}

// Gives the holder's names in table order with prefixes still ending in ".", so a caller must
// treat those as prefixes itself; a holder with no rows gives an empty vector.
std::vector<std::string_view> NamesWithoutEffect(AttrHolder holder) {
  std::vector<std::string_view> names;
  for (const NoEffect& row : kNoEffect) {
    if (row.holder == holder) names.push_back(row.name);
  }
  return names;
}

}  // namespace quenlap::report::detail
