// The input reader: reads text in tjoin's table layout into the store's input tables, refusing
// text outside it. The heading word "join(Item,Store)" names the tables; the line after it is
// skipped; then each table's block: a header line "Item(ino int, color string)", rows such as
// "1,red" (words split at white space, values at ","), and one empty line (any number after a
// one-column table). README's "Input format" spells out the rules.

#ifndef TJOIN_INPUT_READER_H_
#define TJOIN_INPUT_READER_H_

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "store/relation.h"

namespace tjoin {

// The largest input read: cells are 32-bit offsets into the text, the input and two line feeds.
constexpr std::uint64_t MaxInputBytes = std::numeric_limits<Cell>::max() - 1;

// Why an input is refused: what ("the file"), then "is 4294967295 bytes; tjoin reads files of at
// most 4294967294 bytes", or "is more than 4294967294 bytes; ..." where bytes is not exact.
std::string inputTooLarge(std::string_view what, std::uint64_t bytes, bool exact);

// Copies input, refused over MaxInputBytes, into store.text and reads it as readStoreText does,
// messages placed as "line 3". REQUIRES: the store in its initial state (resetStore), or holding
// an input read this way, whose tables are replaced; a result folded before must be folded anew.
bool readInput(std::string_view input, std::string* err);

// Where a message about input line line stands: "in.txt:3" (not quoted, control bytes escaped),
// or "line 3" without a file name. For line 0, no line: "'in.txt'", or "".
std::string placeInInput(std::string_view file, std::size_t line);

// The 1-based line of the input that holds store.text[offset].
std::size_t lineInInput(std::size_t offset);

// Reads store.text into tableCount, the input tables and their places in the text. Returns false,
// with a line beginning with its place ("in.txt:3: ") in *err and the tables not to be used, when
// the text holds no word, is outside the layout or exceeds MaxTables, MaxColumns or MaxRows.
// Either way store.warnings holds the likely mistakes read all the same (two rows on a line, ...),
// in line order, each kind at most once a table; after a failure, those before it. tjoin's own
// output gives none.
// REQUIRES: store.text is a line feed, the input and a line feed; the rest as readInput requires.
bool readStoreText(std::string_view file, std::string* err);

}  // namespace tjoin

#endif  // TJOIN_INPUT_READER_H_
