#include "desktop/Registration.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "rtl/Handles.h"

namespace quenlap::desktop {
namespace {

using rtl::UniqueError;
using UniqueAppInfo = rtl::UniqueObject<GAppInfo>;

std::string ApplicationsFolder() {
  return std::string(g_get_user_data_dir()) + "/applications";
}

std::string EntryPath() {
  return ApplicationsFolder() + "/" + kDesktopFileName;
}

[[noreturn]] void Fail(std::string_view what, GError* error) {
  const UniqueError owned(error);
  throw std::runtime_error(std::string(what) + ": " + (error ? error->message : "unknown error"));
}

// The program as the Exec key's first word. xdg-open, without a desktop environment, takes that
// word as it stands, quotes included: a plain path is quoted only when the key's rules demand it (a
// blank or a reserved character). Inside the quotes ", `, $ and the backslash take a backslash,
// which the key's own string escaping doubles; % is always written %%.
std::string ExecProgram(const std::string& path) {
  const bool plain = path.find_first_of(" \t\"'\\><~|&;$*?#()`") == std::string::npos;
  std::string out = plain ? "" : "\"";
  for (const char c : path) {
    if (c == '\n' || c == '\r') throw std::runtime_error("The program's path holds a line break");
    if (c == '"' || c == '`' || c == '$') {
      out += "\\\\";
      out += c;
    } else if (c == '\\') {
      out += "\\\\\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return plain ? out : out + "\"";
}

}  // namespace

std::string DesktopEntry(const std::string& exePath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quenlap\n"
         "Comment=Prints a study label from an lbl:// link\n"
         // "--" makes sure a link is never read as an option.
         "Exec=" +
         ExecProgram(exePath) +
         " -- %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=" +
         kLinkType + ";\n";
}

std::string Register(const std::string& exePath) {
  const std::string entry = DesktopEntry(exePath);
  const std::string folder = ApplicationsFolder();
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
    throw std::runtime_error("Cannot create " + folder);
  }
  const std::string path = EntryPath();
  GError* error = nullptr;
  if (!g_file_set_contents(path.c_str(), entry.data(), static_cast<gssize>(entry.size()), &error)) {
    Fail("Cannot write " + path, error);
  }
  GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(path.c_str());
  if (!info) throw std::runtime_error("The desktop does not read " + path);
  const UniqueAppInfo app(G_APP_INFO(info));
  // Written to the user's mimeapps.list, which browsers, xdg-open and xdg-mime all read.
  if (!g_app_info_set_as_default_for_type(app.get(), kLinkType, &error)) {
    Fail("Cannot make Quenlap the handler of lbl links", error);
  }
  return path;
}

bool Unregister() {
  bool removed = false;
  const UniqueAppInfo current(g_app_info_get_default_for_type(kLinkType, FALSE));
  const char* id = current ? g_app_info_get_id(current.get()) : nullptr;
  if (id && std::string_view(id) == kDesktopFileName) {
    // Drops the user's lbl lines of mimeapps.list: the default and the association --register set.
    g_app_info_reset_type_associations(kLinkType);
    removed = true;
  }
  const std::string path = EntryPath();
  if (g_remove(path.c_str()) == 0) {
    removed = true;
  } else if (errno != ENOENT) {
    throw std::runtime_error("Cannot remove " + path + ": " + g_strerror(errno));
  }
  return removed;
}

}  // namespace quenlap::desktop
