#include "desktop/Registration.h"
#include "rtl/Handles.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quenlap::desktop {
namespace {

// The command line a launcher that follows the desktop entry rules (GLib, as browsers use it)
// reads from the entry's Exec key: the key's string unescaped, then split as a shell would.
std::vector<std::string> ExecReadBack(const std::string& entry) {
  const rtl::UniqueKeyFile keys(g_key_file_new());
  std::vector<std::string> words;
  if (g_key_file_load_from_data(keys.get(), entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr)) {
    const rtl::UniqueChars exec(
        g_key_file_get_string(keys.get(), "Desktop Entry", "Exec", nullptr));
    gchar** argv = nullptr;
    if (exec && g_shell_parse_argv(exec.get(), nullptr, &argv, nullptr)) {
      const rtl::UniqueStrings owned(argv);
      for (gchar** a = argv; *a; ++a) words.emplace_back(*a);
    }
  }
  return words;
}

TEST(RegistrationTest, ExecNamesTheProgramThenTheLinkAfterDoubleDash) {
  const char* paths[] = {
      "/home/ana/.local/lib/quenlap/quenlap",
      "/home/ana maria/quenlap",
      "/opt/it's/quenlap",
      "/opt/a\"b/quenlap",
      "/opt/$HOME/quenlap",
      "/opt/back\\slash/quenlap",
      "/opt/`tick`/quenlap",
      "/opt/a;b&c|d/quenlap",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ExecReadBack(DesktopEntry(path)), (std::vector<std::string>{path, "--", "%u"}));
  }
  // xdg-open without a desktop environment takes the first word as it stands: no quotes when
  // none are needed.
  EXPECT_NE(DesktopEntry("/home/ana/q").find("\nExec=/home/ana/q -- %u\n"), std::string::npos);
  // A literal % is doubled, as field codes are expanded after the split.
  EXPECT_NE(DesktopEntry("/opt/100%/q").find("\nExec=/opt/100%%/q -- %u\n"), std::string::npos);
  EXPECT_THROW(DesktopEntry("/opt/a\nb/q"), std::runtime_error);
}

}  // namespace
}  // namespace quenlap::desktop
