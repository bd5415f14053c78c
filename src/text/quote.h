// Quoting names, paths and input text for one-line messages, and counting in them.

#ifndef TJOIN_TEXT_QUOTE_H_
#define TJOIN_TEXT_QUOTE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace tjoin {

// text with its control bytes (below 0x20, and 0x7f) written as \n, \t, \r or \xNN, so that a
// message stays one line whatever a file name or an input file holds.
std::string escaped(std::string_view text);

// text escaped and between single quotes; text longer than maxBytes is cut there, or up to three
// bytes before so as not to split a UTF-8 character: 'abc...'.
std::string quoted(std::string_view text, std::size_t maxBytes = std::string_view::npos);

// The same, but keeping the end of a text longer than maxBytes: '...xyz'.
std::string quotedEnd(std::string_view text, std::size_t maxBytes);

// How much of a text from the input (a name, a row, a line) a message quotes: the input may hold
// a name of any length, and a message is a line a person reads.
constexpr std::size_t QuotedBytes = 60;

// "1 row", "2 rows": n and what, in the plural unless n is 1.
std::string counted(std::size_t n, std::string_view what);

// "; 2 more lines like it", or "" when more is 0: how a warning counts the places like its first.
std::string moreLikeIt(std::size_t more, std::string_view what);

}  // namespace tjoin

#endif  // TJOIN_TEXT_QUOTE_H_
