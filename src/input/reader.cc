#include "input/reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "input/cell_end.h"
#include "store/store.h"
#include "text/quote.h"

namespace tjoin {
namespace {

constexpr const char* HeaderForm = "a header line reads Name(name type, name type, ...)";

// A read position in store.text. The text begins and ends with a line feed,
// so every word in it ends at white space.
struct Cursor {
  const char* text;
  std::size_t size;
  std::size_t pos;
};

// Why the text is refused: the reason, and its 1-based line (0 when the reason
// is not about one line).
struct Failure {
  std::size_t line = 0;
  std::string reason;
  // The heading, read as one, does not begin with "join(": a file that is
  // not tjoin's at all may have been read this far.
  bool misspeltHeading = false;
  bool aboutHeaderLine = false;  // the reason is a header line refused or missing
  // The line after the heading's, which is skipped, when it holds a word: a
  // header line written there is the likely fault behind a refused one.
  std::size_t skippedWordLine = 0;
};

// A likely mistake in text that is read all the same: where it first stands
// (an offset in the text) and what tjoin made of it.
struct Note {
  std::size_t at;
  std::string text;
};

std::size_t skipWhiteSpace(const Cursor& in, std::size_t pos) {
  while (pos < in.size && isWhiteSpace(in.text[pos])) ++pos;
  return pos;
}

std::size_t wordEnd(const Cursor& in, std::size_t pos) {
  while (pos < in.size && !isWhiteSpace(in.text[pos])) ++pos;
  return pos;
}

std::size_t lineEnd(const Cursor& in, std::size_t pos) {
  const void* feed = std::memchr(in.text + pos, '\n', in.size - pos);
  return feed == nullptr ? in.size
                         : static_cast<std::size_t>(static_cast<const char*>(feed) - in.text);
}

// The line feeds in [from, to): counted only for placing a header or a message.
std::size_t lineFeeds(const Cursor& in, std::size_t from, std::size_t to) {
  return static_cast<std::size_t>(std::count(in.text + from, in.text + to, '\n'));
}

// The 1-based line of the input that holds pos (the text's first line feed
// stands in front of the input).
std::size_t lineOf(const Cursor& in, std::size_t pos) { return lineFeeds(in, 1, pos) + 1; }

// The line from pos to its end, without the white space that ends it.
std::string_view restOfLine(const Cursor& in, std::size_t pos) {
  std::size_t end = lineEnd(in, pos);
  while (end > pos && isWhiteSpace(in.text[end - 1])) --end;
  return std::string_view(in.text + pos, end - pos);
}

// The line that holds pos, without the white space around it: what a
// message quotes.
std::string_view lineAround(const Cursor& in, std::size_t pos) {
  std::size_t begin = pos;
  while (begin > 0 && in.text[begin - 1] != '\n') --begin;
  while (begin < pos && isWhiteSpace(in.text[begin])) ++begin;
  return restOfLine(in, begin);
}

// Records why the text is refused; returns false, for the caller to return.
bool refuse(Failure* failure, std::size_t line, std::string reason) {
  failure->line = line;
  failure->reason = std::move(reason);
  return false;
}

std::string tableLabel(int t) { return "table " + quoted(store.tables[t].name, QuotedBytes); }

// Block t in messages: its table, or, past the tables the heading names, the
// block that is checked but not read.
std::string blockLabel(int t) {
  return t < store.tableCount ? tableLabel(t) : "the block after the last named table";
}

// The heading word is "join(" and the names separated by ","; a ")" closes the
// last name. The first five bytes are dropped whatever they are.
void storeTableNames(std::string_view heading) {
  std::string_view rest = heading.substr(std::min<std::size_t>(5, heading.size()));
  for (int i = 0; i < store.tableCount; ++i) {
    std::size_t cut = rest.find(',');
    bool last = cut == std::string_view::npos;
    if (last) cut = rest.find(')');
    store.tables[i].name = rest.substr(0, cut);
    if (last) break;
    rest.remove_prefix(cut + 1);
  }
}

// The heading as its writer likely meant it, from its line (which starts at
// start): white space taken out, up to the first ")", empty names left out.
// "join(A, B)" and "join(A,,B)" give "join(A,B)"; a line that leaves no name
// gives "".
std::string meantHeading(const Cursor& in, std::size_t start) {
  std::string line;
  for (char c : restOfLine(in, start)) {
    if (!isWhiteSpace(c)) line += c;
  }
  std::string_view names(line);
  names = names.substr(std::min<std::size_t>(5, names.size()));
  names = names.substr(0, names.find(')'));
  std::string meant;
  while (!names.empty()) {
    std::string_view name = names.substr(0, names.find(','));
    if (!name.empty()) meant.append(meant.empty() ? "" : ",").append(name);
    names.remove_prefix(std::min(name.size() + 1, names.size()));
  }
  return meant.empty() ? meant : "join(" + meant + ")";
}

// Refuses a heading that names a table with an empty name, or with a name
// holding "(" or ")" (only a name before a "," can: "join(A),B)"): written
// out under it, the table would not say which it is, or its header line would
// not read back. The heading word begins at start and ends at white space, so
// a heading written with blanks, such as "join(A, B)", names an empty table.
bool checkTableNames(const Cursor& in, std::size_t start, std::string_view heading,
                     Failure* failure) {
  const std::size_t line = lineOf(in, start);
  for (int t = 0; t < store.tableCount; ++t) {
    std::string_view name = store.tables[t].name;
    if (std::size_t paren = name.find_first_of("()"); paren != std::string_view::npos) {
      std::string held = "\"\"";
      held.insert(1, 1, name[paren]);
      std::string reason = "the heading names the table " + quoted(name, QuotedBytes);
      reason.append(", which holds ").append(held);
      return refuse(failure, line,
                    reason.append(": write join(T1,T2,...) with names free of ").append(held));
    }
    if (!name.empty()) continue;
    std::string reason = "the heading names an empty table";
    // Words after the heading word, and no ")" in it: blanks cut the heading.
    bool blank = heading.find(')') == std::string_view::npos &&
                 restOfLine(in, start).size() > heading.size();
    std::string meant = meantHeading(in, start);
    return refuse(failure, line,
                  reason + ": write " +
                      (meant.empty() ? "join(T1,T2,...) naming the tables"
                                     : meant + (blank ? " with no blank" : " with no empty name")));
  }
  return true;
}

// A header line, from its first word: "Name(name type, name type, ...)".
// White space of any kind and length stands between a name and its type and
// after every ","; none stands before a "," or the ")", or around the "(".
// Names and types hold none of ",", "(" and ")". Words after the ")" are the
// table's first rows and hold neither "," nor "(".
struct Header {
  std::string_view name;                   // as the line gives it; the table takes the heading's
  std::array<Column, MaxColumns> columns;  // the first MaxColumns of them
  int columnCount = 0;
  std::size_t end = 0;  // right behind the ")"
  // Where a line holding "(" is refused: what is wrong, and the spot
  // [spotBegin, spotEnd) of the text that shows it, from the start of the
  // column (or name) under way through the byte at fault. Empty for a line
  // without "(", which is no header line at all.
  std::string_view fault;
  std::size_t spotBegin = 0, spotEnd = 0;
};

bool isNameByte(char c) { return !isWhiteSpace(c) && c != ',' && c != '(' && c != ')'; }

bool parseHeader(const Cursor& in, std::size_t pos, Header* header) {
  const std::size_t end = lineEnd(in, pos);
  // Where the column under way begins; the first one's faults are shown from
  // the table's name on.
  std::size_t item = pos;
  auto takeName = [&] {
    std::size_t start = pos;
    while (pos < end && isNameByte(in.text[pos])) ++pos;
    return std::string_view(in.text + start, pos - start);
  };
  auto skipBlanks = [&] {
    while (pos < end && isWhiteSpace(in.text[pos])) ++pos;
  };
  // Refuses the line for what, shown by the text from item through the byte at at.
  auto refuse = [&](std::string_view what, std::size_t at) {
    header->fault = what;
    header->spotBegin = item;
    header->spotEnd = std::min(at + 1, end);
    return false;
  };
  constexpr std::string_view ParenInside = "a \"(\" inside the columns";
  // A name without its type: at pos, the line's end, ",", ")" or "(".
  auto noType = [&] {
    bool paren = pos < end && in.text[pos] == '(';
    return refuse(paren ? ParenInside : "a column without its type", pos);
  };
  header->name = takeName();
  if (pos == end || in.text[pos] != '(') {
    if (std::memchr(in.text + item, '(', end - item) == nullptr) return false;
    skipBlanks();
    bool blank = pos > item + header->name.size() && pos < end && in.text[pos] == '(';
    return refuse(blank ? "a blank before \"(\"" : "no \"(\" right after the table's name", pos);
  }
  ++pos;
  for (bool first = true;; first = false) {
    const std::size_t previous = item;
    if (!first) item = pos;
    std::string_view name = takeName();
    if (name.empty()) {
      // Past the line's end, a byte that no rule below takes.
      const char c = pos < end ? in.text[pos] : '\0';
      if (c == '(') return refuse(ParenInside, pos);
      if (first && c == ')') return refuse("no column between \"(\" and \")\"", pos);
      if (first && isWhiteSpace(c)) return refuse("a blank after \"(\"", pos);
      if (c == ',') return refuse("a column without its name", pos);
      if (first) return refuse("no column after \"(\"", pos);
      item = previous;
      return refuse("a \",\" with no column after it", pos);
    }
    if (pos == end || !isWhiteSpace(in.text[pos])) return noType();
    skipBlanks();
    std::string_view type = takeName();
    if (type.empty()) return noType();
    if (header->columnCount < MaxColumns) header->columns[header->columnCount] = {name, type};
    ++header->columnCount;
    if (pos == end) return refuse("no \")\" ends the columns", pos - 1);
    char separator = in.text[pos++];
    if (separator == ')') break;
    if (separator == ',') {
      if (pos < end && isWhiteSpace(in.text[pos])) {
        skipBlanks();
        continue;
      }
      return refuse(pos == end || in.text[pos] == ')' ? "a \",\" with no column after it"
                                                      : "no blank after \",\"",
                    pos);
    }
    if (separator == '(') return refuse(ParenInside, pos - 1);
    skipBlanks();
    if (pos == end) return refuse("no \")\" ends the columns", pos - 1);
    char next = in.text[pos];
    if (next == ',') return refuse("a blank before \",\"", pos);
    if (next == ')') return refuse("a blank before \")\"", pos);
    if (next == '(') return refuse(ParenInside, pos);
    const std::size_t word = pos;
    takeName();
    return refuse("a \",\" missing between two columns", std::max(word, pos - 1));
  }
  header->end = pos;
  if (pos < end && !isWhiteSpace(in.text[pos])) return refuse("no blank after \")\"", pos);
  std::string_view rows(in.text + pos, end - pos);
  std::size_t bad = rows.find_first_of(",(");
  if (bad == std::string_view::npos) return true;
  return refuse("the rows after \")\" may not hold \",\" or \"(\"", pos + bad);
}

// Why the header line that begins at start, refused into header, is refused:
// what is wrong and its spot, "no blank after \",\": 'A(x int,y'", or, for a
// line without "(", the form it must have and the line.
std::string headerFault(const Cursor& in, std::size_t start, const Header& header) {
  if (header.fault.empty()) {
    return HeaderForm + std::string("; found ") + quoted(lineAround(in, start), QuotedBytes);
  }
  // The spot ends at the fault: a long one is cut at its front.
  std::string_view spot(in.text + header.spotBegin, header.spotEnd - header.spotBegin);
  return std::string(header.fault) + ": " + quotedEnd(spot, QuotedBytes);
}

// Finds the first word of block t's header line and leaves *start there. The
// first block's header line is the second line after the heading's, whatever
// the line between holds; every later one is the next word, which must begin
// the second line after the block before ended (at lastWordEnd), or any later
// line when that block's table has one column. Returns
// false with *start = in.size and no failure when the text holds no further
// block after the last table the heading names.
bool findHeader(const Cursor& in, int t, std::size_t lastWordEnd, std::size_t* start,
                Failure* failure) {
  auto expectedLine = [&] { return lineOf(in, lastWordEnd) + 2; };
  if (t == 0) {
    std::size_t line = lastWordEnd;
    for (int i = 0; i < 2 && line < in.size; ++i) line = lineEnd(in, line) + 1;
    line = std::min(line, in.size);
    *start = skipWhiteSpace(in, line);
    if (*start < in.size && lineFeeds(in, line, *start) > 0) {
      failure->aboutHeaderLine = true;
      return refuse(failure, expectedLine(),
                    tableLabel(t) +
                        ": its header line must be the second line after the heading; found an "
                        "empty line");
    }
  } else {
    *start = skipWhiteSpace(in, lastWordEnd);
  }
  if (*start == in.size) {
    if (t >= store.tableCount) return false;
    failure->aboutHeaderLine = true;
    return refuse(
        failure, expectedLine(),
        tableLabel(t) + " has no table block: the file ends where its header line should be");
  }
  // A one-column row whose cell is empty is written as an empty line, so the
  // block of a one-column table may end in any number of them.
  const std::size_t feeds = lineFeeds(in, lastWordEnd, *start);
  if (t == 0 || feeds == 2 || (feeds > 2 && store.tables[t - 1].columnCount == 1)) return true;

  // A header line with a blank in front of its "(", "B (y t)", after one
  // empty line: its name was taken for the last row of the block before.
  if (in.text[*start] == '(') {
    std::size_t first = *start;
    while (in.text[first - 1] != '\n') --first;
    const std::size_t lineStart = first;
    first = skipWhiteSpace(in, first);
    std::size_t before = lineStart - 1;  // the line before, from its start
    while (before > 0 && in.text[before - 1] != '\n') --before;
    Header named;
    if (first < *start && skipWhiteSpace(in, wordEnd(in, first)) == *start && before > 0 &&
        skipWhiteSpace(in, before) >= lineStart && !parseHeader(in, first, &named)) {
      failure->aboutHeaderLine = true;
      return refuse(failure, lineOf(in, first),
                    blockLabel(t) + ": " + headerFault(in, first, named));
    }
  }

  // A word holding "(" in the wrong place: a header line without its one
  // empty line in front, or a value that holds "(".
  std::size_t line = lineOf(in, *start);
  Header header;
  if (parseHeader(in, *start, &header)) {
    const Relation& before = store.tables[t - 1];
    const std::string follow =
        std::string(before.rowCount > 0 ? "last row" : "header line") + " of " + tableLabel(t - 1);
    failure->aboutHeaderLine = true;
    if (feeds > 2) {
      // Said at the second empty line, the first one to delete.
      const std::size_t extra = feeds - 2;
      return refuse(failure, expectedLine(),
                    blockLabel(t) + ": " +
                        (extra == 1 ? "an empty line" : counted(extra, "empty line")) +
                        " too many before its header line (line " + std::to_string(line) +
                        "): exactly one must follow the " + follow);
    }
    return refuse(failure, line,
                  blockLabel(t) + ": its header line must follow the " + follow +
                      " after exactly one empty line; found " +
                      quoted(lineAround(in, *start), QuotedBytes));
  }
  return refuse(failure, line,
                tableLabel(t - 1) +
                    ": a value may not hold \"(\": " + quoted(lineAround(in, *start), QuotedBytes));
}

// Reads the next word as row r of table, in one pass over its bytes: value k,
// up to the next ",", goes to column k; missing values leave empty cells and
// values beyond the columns are dropped; *whole tells whether the word held a
// value for every column and no more. Returns false, storing no row and
// leaving the cursor where it was, when no word is left or the word holds a
// "(". Cells of a word that is not stored are written all the same: they lie
// at rowCount or beyond, so they are never read.
bool readRow(Cursor& in, Relation& table, int r, bool* whole) {
  const char* text = in.text;
  const std::size_t size = in.size;
  std::size_t pos = in.pos;
  while (pos < size && isWhiteSpace(text[pos])) ++pos;
  if (pos == size) return false;
  int c = 0;
  std::size_t value = pos;  // where the value under way begins
  bool paren = false;
  bool ended = false;
#if defined(__SSE2__)
  // Sixteen bytes a step while the text holds them: the word's "," bytes are
  // those before the step's first white space. Byte by byte, the branch at
  // each value's end is mispredicted as often as not (W7 took 37% more CPU).
  for (; size - pos >= 16; pos += 16) {
    ByteMasks masks = byteMasks(text + pos);
    const unsigned inWord = masks.spaces == 0 ? 0xffff : (masks.spaces & (0u - masks.spaces)) - 1;
    paren = paren || (masks.parens & inWord) != 0;
    for (unsigned commas = masks.commas & inWord; commas != 0; commas &= commas - 1) {
      if (c < table.columnCount) cellAt(table, c++, r) = static_cast<Cell>(value);
      value = pos + static_cast<std::size_t>(std::countr_zero(commas)) + 1;
    }
    if (masks.spaces != 0) {
      pos += static_cast<std::size_t>(std::countr_zero(masks.spaces));
      ended = true;
      break;
    }
  }
#endif
  // The text ends with a line feed, so every word ends at white space before
  // the end and the scan needs no bound.
  for (; !ended; ++pos) {
    unsigned char kind = byteClass(text[pos]);
    if (kind == 0) continue;
    if (kind == SpaceByte) break;
    if (kind == ParenByte) {
      paren = true;
    } else {
      if (c < table.columnCount) cellAt(table, c++, r) = static_cast<Cell>(value);
      value = pos + 1;
    }
  }
  if (paren) return false;
  in.pos = pos;
  // Every "," but the last value's own went to a column: no value is missing
  // and none dropped.
  *whole = c == table.columnCount - 1;
  if (c < table.columnCount) {
    cellAt(table, c, r) = static_cast<Cell>(value);
    for (++c; c < table.columnCount; ++c) cellAt(table, c, r) = EmptyCell;
  }
  return true;
}

// Whether the white space [from, to) between two words holds a line feed.
bool lineBreakBetween(const Cursor& in, std::size_t from, std::size_t to) {
  return std::memchr(in.text + from, '\n', to - from) != nullptr;
}

// Notes the likely mistakes among the rows of table t, each kind once, at its
// first place, with how many more places are like it: a line holding more
// than one row, as values cannot hold white space; a row with more values
// than the table has columns; and one with fewer, on a line of its own (on a
// line of several, the rows are short for being split).
void noteRows(const Cursor& in, int t, std::vector<Note>* notes) {
  const Relation& table = store.tables[t];
  struct Kind {
    std::size_t first = 0;  // the first place's offset
    std::size_t count = 0;  // places
    std::size_t size = 0;   // rows on the first line, or values in the first row
    void add(std::size_t at, std::size_t n) {
      if (count++ == 0) first = at, size = n;
    }
  } lines, longRows, shortRows;
  const std::size_t columns = static_cast<std::size_t>(table.columnCount);
  for (int r = 0; r < table.rowCount;) {
    // Rows r to next - 1 share a line.
    int next = r + 1;
    while (next < table.rowCount &&
           !lineBreakBetween(in, wordEnd(in, cellAt(table, 0, next - 1)), cellAt(table, 0, next))) {
      ++next;
    }
    const bool alone = next - r == 1;
    if (!alone) lines.add(cellAt(table, 0, r), static_cast<std::size_t>(next - r));
    for (; r < next; ++r) {
      const char* row = in.text + cellAt(table, 0, r);
      const std::size_t values = 1 + static_cast<std::size_t>(std::count(
                                         row, in.text + wordEnd(in, cellAt(table, 0, r)), ','));
      if (values > columns) longRows.add(cellAt(table, 0, r), values);
      if (values < columns && alone) shortRows.add(cellAt(table, 0, r), values);
    }
  }
  const std::string label = tableLabel(t) + ": ";
  if (lines.count > 0) {
    notes->push_back({lines.first, label + "the line holds " + std::to_string(lines.size) +
                                       " rows, since white space separates rows (a value cannot "
                                       "hold a blank or a tab)" +
                                       moreLikeIt(lines.count - 1, "line")});
  }
  auto noteValues = [&](const Kind& kind, const char* made) {
    if (kind.count == 0) return;
    std::string_view row(in.text + kind.first, wordEnd(in, kind.first) - kind.first);
    notes->push_back({kind.first, label + "the row " + quoted(row, QuotedBytes) + " holds " +
                                      counted(kind.size, "value") + " for " +
                                      counted(columns, "column") + ": " + made +
                                      moreLikeIt(kind.count - 1, "row")});
  };
  noteValues(longRows, "the rest are dropped");
  noteValues(shortRows, "the missing cells are empty");
}

// Whether a word follows that would be a row: one without "(".
bool rowFollows(const Cursor& in) {
  std::size_t start = skipWhiteSpace(in, in.pos);
  std::size_t end = wordEnd(in, start);
  return start < end && std::memchr(in.text + start, '(', end - start) == nullptr;
}

// Reads the rows of table t, up to the next word holding "(" (left unread) or
// the end of the text.
bool readRows(Cursor& in, int t, Failure* failure, std::vector<Note>* notes) {
  Relation& table = store.tables[t];
  int r = 0;
  // Whether the rows so far stand in the text as their lines: each holds a
  // value for every column, a line feed follows it and the next row begins
  // right behind that.
  bool asLines = true;
  // Whether a row may be a likely mistake: one not whole, or one that does
  // not begin right after a line feed, and so may share its line with the row
  // before it. Such rows are looked at again once all are read, away from
  // this loop, which tests no more than that (without branches).
  bool odd = false;
  for (; r < MaxRows; ++r) {
    const std::size_t before = in.pos;
    bool whole = false;
    if (!readRow(in, table, r, &whole)) break;
    asLines = asLines && whole && in.text[in.pos] == '\n' &&
              (r == 0 || cellAt(table, 0, r) == before + 1);
    odd |= !whole | (in.text[cellAt(table, 0, r) - 1] != '\n');
  }
  table.rowCount = r;
  if (odd) noteRows(in, t, notes);
  store.rowsInText[t] = {};
  if (asLines && r > 0) {
    const std::size_t first = cellAt(table, 0, 0);
    store.rowsInText[t] = std::string_view(in.text + first, in.pos + 1 - first);
  }
  if (r == MaxRows && rowFollows(in)) {
    return refuse(failure, lineOf(in, skipWhiteSpace(in, in.pos)),
                  tableLabel(t) + " has more than " + std::to_string(MaxRows) + " rows");
  }
  return true;
}

// Parses block t's header line, which begins at start, into *header; fails
// naming the line when it is not in the format.
bool readHeaderLine(const Cursor& in, int t, std::size_t start, Header* header, Failure* failure) {
  if (parseHeader(in, start, header)) return true;
  failure->aboutHeaderLine = true;
  return refuse(failure, lineOf(in, start), blockLabel(t) + ": " + headerFault(in, start, *header));
}

bool readTables(Cursor& in, Failure* failure, std::vector<Note>* notes) {
  std::size_t start = skipWhiteSpace(in, in.pos);
  if (start == in.size) return refuse(failure, 0, "the file is empty or holds only white space");
  std::string_view heading(in.text + start, wordEnd(in, start) - start);
  const bool joinHeading = heading.starts_with("join(");
  // A first word that does not begin with "join(" and names no tables that
  // can be read: the file has no heading at all (a CSV file, a comment).
  auto noHeading = [&] {
    const std::size_t line = lineOf(in, start);
    return refuse(failure, line,
                  "line " + std::to_string(line) +
                      " must begin with \"join(\", as the heading join(T1,T2,...) that names the "
                      "tables; it holds " +
                      quoted(lineAround(in, start), QuotedBytes));
  };
  std::size_t names = 1 + static_cast<std::size_t>(std::count(heading.begin(), heading.end(), ','));
  if (names > MaxTables) {
    if (!joinHeading) return noHeading();
    return refuse(failure, lineOf(in, start),
                  "the heading names " + std::to_string(names) + " tables, more than " +
                      std::to_string(MaxTables));
  }
  store.tableCount = static_cast<std::int32_t>(names);
  storeTableNames(heading);
  if (!checkTableNames(in, start, heading, failure)) return joinHeading ? false : noHeading();
  if (!joinHeading) {
    failure->misspeltHeading = true;
    notes->push_back({start, "the heading begins " + quoted(heading.substr(0, 5)) +
                                 ", not 'join(': its first five bytes are dropped whatever "
                                 "they are"});
  }
  const std::size_t skipped = std::min(lineEnd(in, start) + 1, in.size);
  const std::size_t word = skipWhiteSpace(in, skipped);
  if (word < in.size && lineFeeds(in, skipped, word) == 0) {
    failure->skippedWordLine = lineOf(in, skipped);
  }

  std::size_t lastWordEnd = start + heading.size();
  for (int t = 0; t < store.tableCount; ++t) {
    Relation& table = store.tables[t];
    Header header;
    if (!findHeader(in, t, lastWordEnd, &start, failure) ||
        !readHeaderLine(in, t, start, &header, failure)) {
      return false;
    }
    if (header.columnCount > MaxColumns) {
      return refuse(failure, lineOf(in, start),
                    tableLabel(t) + " has " + std::to_string(header.columnCount) +
                        " columns, more than " + std::to_string(MaxColumns));
    }
    if (!header.name.empty() && header.name != table.name) {
      notes->push_back({start, tableLabel(t) + ": the header line names it " +
                                   quoted(header.name, QuotedBytes) +
                                   "; the blocks take the heading's names in order"});
    }
    store.headerAt[t] = start;
    std::copy_n(header.columns.begin(), header.columnCount, table.columns.begin());
    table.columnCount = header.columnCount;
    for (int c = 0; c < table.columnCount; ++c) {
      table.columns[c].originTable = static_cast<std::int16_t>(t);
      table.columns[c].originColumn = static_cast<std::int16_t>(c);
    }
    in.pos = header.end;
    if (!readRows(in, t, failure, notes)) return false;
    lastWordEnd = in.pos;
  }

  // A block after the last named one is not read, but it must begin on the
  // right line with a header line in the format. tjoin's own output holds its
  // result there, named "result"; a block of another name is likely a table
  // that the heading leaves out.
  Header header;
  if (!findHeader(in, store.tableCount, lastWordEnd, &start, failure)) {
    return failure->reason.empty();
  }
  if (!readHeaderLine(in, store.tableCount, start, &header, failure)) return false;
  if (header.name != "result") {
    std::string named;
    for (int t = 0; t < store.tableCount; ++t) {
      named.append(t == 0 ? ": " : ", ").append(quoted(store.tables[t].name, QuotedBytes));
    }
    notes->push_back({start, "the block " + quoted(header.name, QuotedBytes) +
                                 " is not read: the heading names only " +
                                 counted(static_cast<std::size_t>(store.tableCount), "table") +
                                 named});
  }
  return true;
}

}  // namespace

// "in.txt:3" is the form compilers write, so that editors can go there; quotes would hide the place
// from them.
std::string placeInInput(std::string_view file, std::size_t line) {
  if (line == 0) return file.empty() ? "" : quoted(file);
  std::string number = std::to_string(line);
  return file.empty() ? "line " + number : escaped(file) + ":" + number;
}

std::size_t lineInInput(std::size_t offset) {
  const char* text = store.text.data();
  if (offset <= 1) return 1;
  return static_cast<std::size_t>(std::count(text + 1, text + offset, '\n')) + 1;
}

std::string inputTooLarge(std::string_view what, std::uint64_t bytes, bool exact) {
  std::string most = std::to_string(MaxInputBytes);
  return std::string(what) + " is " + (exact ? std::to_string(bytes) : "more than " + most) +
         " bytes; tjoin reads files of at most " + most + " bytes";
}

bool readInput(std::string_view input, std::string* err) {
  if (input.size() > MaxInputBytes) {
    *err = inputTooLarge("the input", input.size(), true);
    return false;
  }
  store.text.reserve(input.size() + 2);
  store.text.assign(1, '\n').append(input).append(1, '\n');
  return readStoreText("", err);
}

bool readStoreText(std::string_view file, std::string* err) {
  // A UTF-8 byte order mark, as editors on Windows write, stands in front of
  // the heading; it is no part of it.
  const bool mark = std::string_view(store.text).substr(1, 3) == "\xEF\xBB\xBF";
  Cursor in{store.text.data(), store.text.size(), mark ? 4u : 1u};
  Failure failure;
  std::vector<Note> notes;
  const bool read = readTables(in, &failure, &notes);
  // The notes as warnings at their lines, counted in one pass.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const Note& a, const Note& b) { return a.at < b.at; });
  store.warnings.clear();
  std::size_t line = 1, countedTo = 1;
  for (Note& note : notes) {
    line += lineFeeds(in, countedTo, note.at);
    countedTo = note.at;
    store.warnings.push_back({line, std::move(note.text)});
  }
  if (read) return true;
  // Of a text refused, the warnings of the lines before the fault: those after
  // it may be its echoes, such as the name of a header line taken for a row.
  std::erase_if(store.warnings,
                [&](const Warning& warning) { return warning.line >= failure.line; });
  const std::string place = placeInInput(file, failure.line);
  *err = place.empty() ? failure.reason : place + ": " + failure.reason;
  if (failure.aboutHeaderLine && failure.skippedWordLine > 0) {
    *err += " (line " + std::to_string(failure.skippedWordLine) +
            ", after the heading, is skipped whatever it holds)";
  }
  if (failure.misspeltHeading) {
    *err +=
        "; the file must begin with the heading join(T1,T2,...), an empty line, then the tables";
  }
  return false;
}

}  // namespace tjoin
