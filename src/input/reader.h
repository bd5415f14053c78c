// The input file reader: fills the store's input Relations and tableCount
// from text in tjoin's table layout, and refuses text outside it.
//
//   join(Item,Store)                      heading line: the tables, in order
//                                         one line, skipped
//   Item(ino int, color string, sno int)  header line: name and type per column
//   1,red,10                              rows: one word each, values split at ","
//   2,blue,20
//                                         one blank line, then the next header
//   Store(sno int, city string)
//   10,north
//
// The heading word ends at white space, so "join(A, B)" names A and an empty
// table; a name that is empty or holds "(" is refused, as the tables could
// not be written back under it. Rows are words separated by any white space.
// A header line stands on the second line after the line of the word before
// it (the heading word, or the last row or header word of the block before),
// or on any later line after a one-column table, whose empty cells are
// written as empty lines;
// a word holding "(" anywhere else is a value, and values may not hold "(".
// Blocks after the last table the heading names are not read, but their first
// header line is checked.
//
// Text in the format that is likely a mistake is read as the format says all
// the same, and said in warnings: a line holding more than one row (as a
// value holding a blank or a tab makes), a row with more or fewer values than
// its table has columns, a header line naming a table other than the heading
// does in its place, a heading word not beginning with "join(", and a block
// after the last named table that is not tjoin's "result". The text tjoin
// writes gives none of them.

#ifndef TJOIN_INPUT_READER_H_
#define TJOIN_INPUT_READER_H_

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "store/relation.h"

namespace tjoin {

// The largest input read, 4294967294 bytes: cells are 32-bit offsets into the
// text, which holds the input and a line feed on either side.
constexpr std::uint64_t MaxInputBytes = std::numeric_limits<Cell>::max() - 1;

// Why an input is refused: "the file is 4294967295 bytes; tjoin reads files
// of at most 4294967294 bytes", or "more than ..." where its size is unknown
// (a pipe is refused once it has given more).
std::string inputTooLarge(std::string_view what, std::uint64_t bytes, bool exact);

// Copies input into store.text and reads it as readStoreText does. Errors are
// worded as for a file without a name: "line 3: table 'A': ...".
// REQUIRES: the store in its initial state (resetStore), or holding an input
// read this way before: its input tables and row lines are then replaced
// whole, and its result, which views the earlier text, must be folded anew
// before it is read.
bool readInput(std::string_view input, std::string* err);

// The place of a message about line line of the input: "in.txt:3", the form
// compilers use, so that editors can go there (the name not quoted, which
// would hide the place from them, but its control bytes escaped), or "line 3"
// for an input without a file name. Line 0 is no line: the file's name
// quoted, "'in.txt'", or "" without one.
std::string placeInInput(std::string_view file, std::size_t line);

// The 1-based line of the input that holds store.text[offset].
std::size_t lineInInput(std::size_t offset);

// Reads store.text into the store's input Relations and tableCount; a UTF-8
// byte order mark in front of the input is skipped. Returns false with a
// one-line reason in *err when the text holds no word, is outside the format,
// names a table without a name or with "(" or ")" in it, or exceeds MaxTables,
// MaxColumns or MaxRows; the reason then begins with the place, "in.txt:3: "
// (placeInInput), and the store's content is not to be used. Either way
// store.warnings holds the warnings of the text read, in the order of their
// lines, each kind at most once a table; on a failure, those before the fault.
// REQUIRES: store.text is a line feed, the input's bytes and a line feed, and
// the rest of the store as readInput requires it.
bool readStoreText(std::string_view file, std::string* err);

}  // namespace tjoin

#endif  // TJOIN_INPUT_READER_H_
