/*
 * Turns a prepared report into one print job. Print fills a DialogRequest from the report's print
 * options and first page, then asks the PrintUi for a Choice. It drops chosen indices past the
 * prepared pages, expands the rest into sheets with PlanSheets, sends them, and raises
 * OnAfterPrintReport. PageList, ChoosePrinter and ResolutionDpi parse page lists, printer names
 * and resolution settings.
 */
#include "print/Print.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/Texts.h"
#include "rtl/StrUtils.h"

namespace quenlap::print {

namespace {

constexpr int kMaxDialogCopies = 1000;

// A page number of a list; 0 when the piece is not one.
std::size_t PageNumber(std::string_view piece) {
  // Blanks around a number are allowed, so " 3 " reads 3. Signs, letters and an empty piece give
  // 0, which never counts as a page.
  piece = rtl::TrimBlanks(piece);
  std::size_t number = 0;
  const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), number);
  // The whole piece must be the number: "3a" gives 0.
  return error == std::errc() && end == piece.data() + piece.size() ? number : 0;
}

}  // namespace

int DialogCopies(std::int32_t copies) {
  return std::clamp<std::int32_t>(copies, 1, kMaxDialogCopies);
}

std::vector<std::size_t> PageList(std::string_view numbers, std::size_t pageCount) {
  std::vector<std::size_t> pages;
  while (!numbers.empty()) {
    // Trace of "1,3-5" with pageCount 4: "1" gives index 0, and "3-5" runs 3 to min(5, 4), giving
    // indices 2 and 3. The result is {0, 2, 3}.
    const std::size_t comma = numbers.find(',');
    const std::string_view piece = numbers.substr(0, comma);
    numbers = comma == std::string_view::npos ? std::string_view() : numbers.substr(comma + 1);
    const std::size_t dash = piece.find('-');
    std::size_t first = PageNumber(piece.substr(0, dash));
    std::size_t last = dash == std::string_view::npos ? first : PageNumber(piece.substr(dash + 1));
    // "3-" runs to the last page.
    if (dash != std::string_view::npos && rtl::TrimBlanks(piece.substr(dash + 1)).empty()) {
      last = pageCount;
    }
    // Skips pieces such as "0", "x", "5-3" and "-4" (an empty first number reads 0). Repeats are
    // kept, so "1,1" prints page 1 twice.
    if (first == 0 || last < first) continue;
    // Pages above pageCount are dropped; a first page above pageCount adds nothing.
    for (std::size_t page = first; page <= std::min(last, pageCount); ++page) {
      pages.push_back(page - 1);
    }
  }
  // This also covers a list that names only pages past the end, e.g. "9" for 4 pages.
  if (pages.empty()) {
    for (std::size_t page = 0; page < pageCount; ++page) pages.push_back(page);
  }
  return pages;
}

std::string ChoosePrinter(std::string_view wanted, const std::vector<std::string>& installed,
                          const std::string& systemDefault) {
  for (const std::string& name : installed) {
    // The first case-insensitive match in installed order wins, and the name is returned with its
    // installed spelling.
    if (rtl::SameText(name, wanted)) return name;
  }
  return systemDefault;
}

int ResolutionDpi(std::string_view setting) {
  int across = 0;
  const char* end = setting.data() + setting.size();
  const auto [rest, error] = std::from_chars(setting.data(), end, across);
  // from_chars for int accepts a leading minus, so negative numbers are turned away here.
  if (error != std::errc() || across <= 0) return 0;
  std::string_view unit(rest, static_cast<std::size_t>(end - rest));
  // In "300x600dpi" the 600 is only checked to be positive; the across value 300 is returned.
  if (unit.starts_with('x')) {  // the second number is down the page
    int down = 0;
    const auto [after, downError] = std::from_chars(unit.data() + 1, end, down);
    if (downError != std::errc() || down <= 0) return 0;
    unit = std::string_view(after, static_cast<std::size_t>(end - after));
  }
  if (unit == "dpi") return across;
  // Example: 118 dpcm is 118 × 2.54 = 299.72, rounded to 300 dpi.
  if (unit == "dpcm") return static_cast<int>(std::lround(across * 2.54));
  // Any other ending, including blanks or capitals, gives 0.
  return 0;
}

std::vector<Sheet> PlanSheets(const std::vector<report::PreparedPage>& pages, const Choice& choice,
                              const report::Engine& report) {
  // A copy count below 1 still prints one set.
  const int copies = std::max(choice.copies, 1);
  std::vector<std::string> names;
  for (int copy = 1; copy <= copies; ++copy) names.push_back(report.CopyName(copy));
  std::vector<Sheet> sheets;
  if (choice.collate) {
    for (int copy = 0; copy < copies; ++copy) {
      // Example: pages {0, 1} with copies A and B give 0A 1A 0B 1B collated, and 0A 0B 1A 1B
      // uncollated. Sheets point into `pages`, which must outlive them.
      for (const std::size_t page : choice.pages) sheets.push_back({&pages[page], names[copy]});
    }
  } else {
    for (const std::size_t page : choice.pages) {
      for (int copy = 0; copy < copies; ++copy) sheets.push_back({&pages[page], names[copy]});
    }
  }
  return sheets;
}

bool Print(report::Engine& report, PrintUi& ui, const std::string& title,
           const std::string& fileName) {
  const auto& pages = report.PreparedPages();
  const report::PrintOptions& options = report.Options();
  DialogRequest request;
  request.printer = options.printer;
  request.copies = DialogCopies(options.copies);
  request.collate = options.collate;
  request.pageNumbers = options.pageNumbers;
  // For an empty report the paper fields keep their defaults.
  if (!pages.empty()) {
    request.paperWidth = pages[0].paperWidth;
    request.paperHeight = pages[0].paperHeight;
    request.landscape = pages[0].landscape;
  }
  request.fileName = fileName;
  request.pages = &pages;
  request.copyName = report.CopyName(1);
  std::optional<Choice> choice = ui.ShowDialog(request, pages.size());
  if (!choice) return false;
  // The choice may name pages past those prepared; removing them keeps PlanSheets from indexing
  // past `pages`.
  std::erase_if(choice->pages, [&](std::size_t page) { return page >= pages.size(); });
  const std::vector<Sheet> sheets = PlanSheets(pages, *choice, report);
  // With no sheets left nothing is sent. Only Sent counts as printed.
  const bool sent = !sheets.empty() && ui.Send(title, sheets, *choice) == SendResult::Sent;
  // Raised after every confirmed dialog, also when nothing was sent or sending failed.
  if (report.OnAfterPrintReport) report.OnAfterPrintReport(report);
  return sent;
}

std::optional<Choice> HeadlessPrintUi::ShowDialog(const DialogRequest&, std::size_t) {
  // Returning nothing acts like a cancelled dialog, so Print returns false and raises no event.
  std::fprintf(stderr, "%s\n", app::Tr("Cannot show the print dialog without a display."));
  return std::nullopt;
}

SendResult HeadlessPrintUi::Send(const std::string&, const std::vector<Sheet>&, const Choice&) {
  return SendResult::Failed;
}

}  // namespace quenlap::print
