// libFuzzer target: the whole job in memory, through the functions the driver
// calls: the input bytes to the reader, the fold, the writers into a string.
//
// Beyond "no crash, no undefined behaviour", it checks that a run either
// succeeds or fails with a one-line reason, after warnings of one line each,
// that every table of a run that succeeds has a name, one without "(", and
// that on success the written output, read again as input, yields the same
// input tables and no warning. That holds for
// the names of the file format: column names and types that are not empty and
// hold none of ",", "(" and ")" (the header syntax), and table names without
// them. A one-column row whose cell is empty is written as an empty line,
// which the reader skips: the tables are compared by their lines that are not
// empty.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "driver/run.h"
#include "input/reader.h"
#include "output/writer.h"
#include "store/store.h"
#include "text/line_output.h"

namespace {

bool plainName(std::string_view name) {
  return name.find_first_of(",()") == std::string_view::npos;
}
bool plainWord(std::string_view word) { return !word.empty() && plainName(word); }

bool namesReadBack() {
  for (int t = 0; t < tjoin::store.tableCount; ++t) {
    const tjoin::Relation& table = tjoin::store.tables[t];
    if (!plainName(table.name)) return false;
    for (int c = 0; c < table.columnCount; ++c) {
      if (!plainWord(table.columns[c].name) || !plainWord(table.columns[c].type)) return false;
    }
  }
  return true;
}

std::string nonEmptyLines(std::string_view text) {
  std::string lines;
  for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    if (end > start) lines.append(text.substr(start, end - start)).append(1, '\n');
  }
  return lines;
}

std::string inputTables() {
  tjoin::LineOutput out;
  tjoin::writeInputTables(out);
  return out.text;
}

void check(bool condition, const char* what) {
  if (condition) return;
  std::cerr << "tjoin_fuzzer: " << what << '\n';
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The run's messages, kept.
  tjoin::standardOutput().fd = -1;
  tjoin::standardOutput().text.clear();

  tjoin::resetStore();
  std::string err;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bool ok = tjoin::readInput(input, &err) && tjoin::foldTables(&err);
  for (const tjoin::Warning& warning : tjoin::store.warnings) {
    check(warning.line > 0 && !warning.text.empty() && warning.text.find('\n') == std::string::npos,
          "a warning is one line at a line of the input");
  }
  if (!ok) {
    check(!err.empty() && err.find('\n') == std::string::npos,
          "a failed run needs a one-line reason");
    return 0;
  }
  for (int t = 0; t < tjoin::store.tableCount; ++t) {
    std::string_view name = tjoin::store.tables[t].name;
    check(!name.empty() && name.find('(') == std::string_view::npos,
          "every table read has a name, without \"(\"");
  }

  // The output file: the input tables, then the result.
  std::string tables = inputTables();
  tjoin::LineOutput result;
  tjoin::writeRelation(result, tjoin::store.result);
  if (!namesReadBack()) return 0;

  std::string written = tables + result.text;
  tjoin::resetStore();
  check(tjoin::readInput(written, &err), "the output reads back");
  check(tjoin::store.warnings.empty(), "the output reads back without a warning");
  check(nonEmptyLines(inputTables()) == nonEmptyLines(tables),
        "the output reads back as the same input tables");
  return 0;
}
