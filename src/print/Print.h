// Printing a prepared report: the print dialog, one job with its copies, the after-print event.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "print/PrintUi.h"
#include "report/Engine.h"

namespace quenlap::print {

// The copies the dialog shows for the print options' count: at least 1, at most 1000.
int DialogCopies(std::int32_t copies);

// The pages a list such as "1,3-5" names, as indices below `pageCount`, in the list's order;
// all pages when the list is empty or names none of them.
std::vector<std::size_t> PageList(std::string_view numbers, std::size_t pageCount);

// The printer among `installed` whose name equals `wanted` without regard to case, else
// `systemDefault` (empty when there is none).
std::string ChoosePrinter(std::string_view wanted, const std::vector<std::string>& installed,
                          const std::string& systemDefault);

// Dots per inch across the page from a driver's resolution setting ("300dpi", "300x600dpi",
// "118dpcm"); 0 when the text is none of these.
int ResolutionDpi(std::string_view setting);

// The sheets of one job: with collation the chosen pages once per copy, set after set; without,
// each page as many times as there are copies in a row. Every sheet carries its copy's name.
std::vector<Sheet> PlanSheets(const std::vector<report::PreparedPage>& pages, const Choice& choice,
                              const report::Engine& report);

// Shows the dialog for `report`'s prepared pages and, after Print, sends them and raises the
// after-print event (also when the job was cancelled or refused). Leaving the dialog other than
// by Print prints nothing and raises no event. Returns whether a job with sheets was sent.
bool Print(report::Engine& report, PrintUi& ui, const std::string& title,
           const std::string& fileName);

}  // namespace quenlap::print
