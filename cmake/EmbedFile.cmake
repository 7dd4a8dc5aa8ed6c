# Writes a C++ source that holds the bytes of INPUT, returned by quenlap::layouts::NAME().
# Run at build time: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P EmbedFile.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated at build time from ${name}.
#include \"layouts/Layouts.h\"

namespace quenlap::layouts {

namespace {
constexpr char kBytes[] = {${bytes}};
}  // namespace

std::string_view ${NAME}() { return {kBytes, sizeof kBytes}; }

}  // namespace quenlap::layouts
")
