#include "text/quote.h"

namespace tjoin {
namespace {

// Whether the byte at at continues a UTF-8 character: a cut there would split it into bytes that
// show as garbage. A character has at most three such bytes, so a cut moves no further, whatever
// the text holds.
bool continuesCharacter(std::string_view text, std::size_t at) {
  return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

}  // namespace

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      const char* hex = "0123456789abcdef";
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

std::string quoted(std::string_view text, std::size_t maxBytes) {
  bool cut = text.size() > maxBytes;
  if (cut) {
    for (int i = 0; i < 3 && maxBytes > 0 && continuesCharacter(text, maxBytes); ++i) --maxBytes;
    text = text.substr(0, maxBytes);
  }
  std::string out(1, '\'');
  out += escaped(text);
  out += cut ? "...'" : "'";
  return out;
}

std::string quotedEnd(std::string_view text, std::size_t maxBytes) {
  bool cut = text.size() > maxBytes;
  if (cut) {
    std::size_t from = text.size() - maxBytes;
    for (int i = 0; i < 3 && continuesCharacter(text, from); ++i) ++from;
    text.remove_prefix(from);
  }
  return (cut ? "'..." : "'") + escaped(text) + "'";
}

std::string counted(std::size_t n, std::string_view what) {
  return std::to_string(n).append(" ").append(what).append(n == 1 ? "" : "s");
}

std::string moreLikeIt(std::size_t more, std::string_view what) {
  return more == 0 ? "" : "; " + counted(more, "more " + std::string(what)) + " like it";
}

}  // namespace tjoin
