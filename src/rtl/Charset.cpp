#include "rtl/Charset.h"

#include <iconv.h>
#include <locale.h>

#include <cerrno>
#include <memory>
#include <vector>

#include "rtl/Handles.h"
#include "rtl/Utf8.h"

namespace quenlap::rtl {

namespace {

UniqueIconv Open(const std::string& to, const std::string& from) {
  return UniqueIconv(iconv_open(to.c_str(), from.c_str()));
}

// Converts as far as iconv can; at a sequence it refuses, `onBad` appends a stand-in and says how
// many input bytes to skip.
template <typename OnBad>
std::string Convert(iconv_t cd, std::string_view input, OnBad onBad) {
  std::string out;
  std::vector<char> buffer(4096);
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    std::size_t outLeft = buffer.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(buffer.data(), outPtr - buffer.data());
    if (done != static_cast<std::size_t>(-1)) break;
    if (error == E2BIG) continue;
    const std::size_t skip = std::min(inLeft, onBad(out, std::string_view(in, inLeft)));
    in += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state after a bad sequence
  }
  return out;
}

}  // namespace

std::optional<std::string> DecodeCharset(std::string_view bytes, const std::string& name) {
  const UniqueIconv cd = Open("UTF-8", name);
  if (!cd) return std::nullopt;
  return Convert(cd.get(), bytes, [](std::string& out, std::string_view) -> std::size_t {
    AppendUtf8(out, kReplacementCharacter);
    return 1;
  });
}

std::string DecodeLatin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) AppendUtf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string EncodeSingleByte(std::string_view text, const std::string& name) {
  const std::string valid = DecodeUtf8(text);
  // Look-alikes come from the character-type locale; use one that has them (Ł → L, ő → o)
  // whatever the user's settings are, so a label reads the same on every desk.
  static const locale_t transliterating = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  const locale_t previous = transliterating ? uselocale(transliterating) : locale_t{};
  struct Restore {
    locale_t previous;
    ~Restore() {
      if (previous) uselocale(previous);
    }
  } restore{previous};
  const UniqueIconv cd = Open(name + "//TRANSLIT", "UTF-8");
  if (!cd) return std::string(valid.size(), '?');
  return Convert(cd.get(), valid, [](std::string& out, std::string_view rest) -> std::size_t {
    out += '?';
    std::size_t length = 0;
    NextCharacter(rest, length);  // skip one whole character
    return length;
  });
}

}  // namespace quenlap::rtl
