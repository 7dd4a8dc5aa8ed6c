// Making the program the desktop's handler of lbl links for the user who runs it, and undoing it.
#pragma once

#include <string>

namespace quenlap::desktop {

inline constexpr const char* kLinkType = "x-scheme-handler/lbl";
inline constexpr const char* kDesktopFileName = "quenlap.desktop";

// The desktop entry that hands an lbl link to the program at `exePath`, after "--".
std::string DesktopEntry(const std::string& exePath);

// Writes the desktop entry into the user's applications folder and makes it the default for lbl
// links; returns the path written. Throws std::runtime_error with the reason.
std::string Register(const std::string& exePath);

// Removes the desktop entry, and the lbl association when it names this program (another
// program's association stays). Returns whether there was anything to remove.
bool Unregister();

}  // namespace quenlap::desktop
