/*
 * Turns an answer body into UTF-8 text by choosing a charset and handing the bytes to the rtl
 * decoders. BodyToText first keeps any body that is already valid UTF-8 without a NUL. Otherwise
 * it takes the charset from the Content-Type and lets an HTML meta tag, or an XML byte-order mark
 * or declaration, replace it. Without a usable charset it falls back to ASCII, Latin-1 or the raw
 * bytes, by media type.
 */
#include "http/BodyText.h"

#include <algorithm>

#include "http/AnswerReader.h"
#include "rtl/Charset.h"
#include "rtl/StrUtils.h"
#include "rtl/Utf8.h"

namespace quenlap::http {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// MediaType gives types in lower case, so each test here is an exact match.
bool IsHtml(const std::string& type) {
  return type == "text/html" || type == "text/html-sandboxed" || type == "application/xhtml+xml";
}

// Any +xml type outside text/ counts as XML, e.g. image/svg+xml; the text/ ones go to IsTextXml
// instead.
bool IsXml(const std::string& type) {
  return type == "application/xml" || type == "application/xml-external-parsed-entity" ||
         type == "application/xml-dtd" || (!type.starts_with("text/") && type.ends_with("+xml"));
}

bool IsTextXml(const std::string& type) {
  return type == "text/xml" || type == "text/xml-external-parsed-entity" ||
         (type.starts_with("text/") && type.ends_with("+xml"));
}

// The value after `key` up to a quote, blank, ";" or ">".
std::string ValueAfter(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '"' || text[at] == '\'')) ++at;
  // Leading blanks and quotes are skipped first, so for charset="utf-8" the value is utf-8, ended
  // by the closing quote; a slash or question mark also ends it.
  std::size_t end = at;
  while (end < text.size() &&
         std::string_view("\"' ;>/?").find(text[end]) == std::string_view::npos) {
    ++end;
  }
  return std::string(text.substr(at, end - at));
}

// <meta charset="x"> or <meta http-equiv="Content-Type" content="text/html; charset=x">.
std::optional<std::string> HtmlMetaCharset(std::string_view body) {
  // Only the first 65536 bytes are searched. The search runs on the lower-case copy, and its
  // offsets are reused on body so the value keeps its case.
  const std::string lower = rtl::LowerAscii(body.substr(0, 65536));
  for (std::size_t meta = lower.find("<meta"); meta != std::string::npos;
       meta = lower.find("<meta", meta + 5)) {
    // Without a closing '>' the tag runs to the end of the searched text.
    const std::size_t end = lower.find('>', meta);
    const std::string_view tag = std::string_view(lower).substr(meta, end - meta);
    // Any charset inside the tag counts, whether as an attribute or as charset= inside content;
    // the first non-empty value wins.
    if (const std::size_t at = tag.find("charset"); at != std::string_view::npos) {
      std::size_t eq = at + 7;
      while (eq < tag.size() && tag[eq] == ' ') ++eq;
      if (eq < tag.size() && tag[eq] == '=') {
        std::string value = ValueAfter(body.substr(meta), eq + 1);
        if (!value.empty()) return value;
      }
    }
  }
  return std::nullopt;
}

// The charset an XML body's byte-order mark or declaration names; UTF-8 when it names none.
std::string XmlCharset(std::string_view body) {
  // A byte-order mark decides before any declaration is read.
  if (body.starts_with(kUtf8Bom)) return "UTF-8";
  if (body.starts_with("\xFF\xFE")) return "UTF-16LE";
  if (body.starts_with("\xFE\xFF")) return "UTF-16BE";
  if (body.starts_with("<?xml")) {
    // The declaration is searched only up to its ?>, or to the end when none follows.
    const std::string_view declaration = body.substr(0, body.find("?>"));
    const std::size_t at = declaration.find("encoding");
    if (at != std::string_view::npos) {
      const std::size_t eq = declaration.find('=', at);
      if (eq != std::string_view::npos) {
        std::string value = ValueAfter(declaration, eq + 1);
        if (!value.empty()) return value;
      }
    }
  }
  return "UTF-8";
}

std::string DecodeAscii(std::string_view body) {
  std::string out;
  for (const char c : body) {
    // Each byte from 0x80 up becomes one U+FFFD, e.g. 'a' followed by byte 0xE9 gives 'a' and one
    // replacement character.
    if (static_cast<unsigned char>(c) < 0x80) {
      out += c;
    } else {
      rtl::AppendUtf8(out, rtl::kReplacementCharacter);
    }
  }
  return out;
}

}  // namespace

std::string BodyToText(std::string_view body, const std::optional<std::string>& contentType) {
  if (body.empty()) return std::string();
  // Servers and frameworks label JSON text/html, text/plain, octet-stream or a wrong charset by
  // default, and Windows editors start it with a byte-order mark; JSON is UTF-8 whatever the
  // label. (A NUL byte is no JSON: it is UTF-16 or worse, left to its label.)
  if (std::string_view bare = body.starts_with(kUtf8Bom) ? body.substr(kUtf8Bom.size()) : body;
      rtl::IsValidUtf8(bare) && bare.find('\0') == std::string_view::npos) {
    return std::string(bare);
  }
  const MediaType media = ParseMediaType(contentType.value_or(""));
  std::optional<std::string> charset;
  if (const auto it = media.params.find("charset");
      it != media.params.end() && !it->second.empty()) {
    charset = it->second;
  }
  // For HTML, a charset in a meta tag overrides the header's.
  if (IsHtml(media.type)) {
    if (auto meta = HtmlMetaCharset(body)) charset = std::move(meta);
  } else if (IsXml(media.type)) {
    // For XML the content's own charset always wins, UTF-8 when it names none, and a leading UTF-8
    // mark is dropped so it is not decoded as text.
    charset = XmlCharset(body);
    if (body.starts_with(kUtf8Bom)) body.remove_prefix(kUtf8Bom.size());
  }

  if (charset) {
    // When DecodeCharset returns nothing for this charset, the body falls through to the checks
    // below.
    if (auto text = rtl::DecodeCharset(body, *charset)) return std::move(*text);
  } else if (media.type.starts_with("text/")) {
    // Without any charset, text/ XML types read as ASCII and other text/ types as Latin-1.
    return IsTextXml(media.type) ? DecodeAscii(body) : rtl::DecodeLatin1(body);
  }
  // Valid UTF-8 that reaches here holds a NUL, since the first check returned all other valid
  // UTF-8; with no type or a JSON type it is kept as it is.
  if ((media.type.empty() || media.type == "application/json") && rtl::IsValidUtf8(body)) {
    return std::string(body);
  }
  // Every remaining case reads one character a byte, by Latin-1.
  return rtl::DecodeLatin1(body);
}

}  // namespace quenlap::http
