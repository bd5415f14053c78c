// The RelationStore: the one store of a run, holding the input text, the input
// Relations, the running result of the fold and the ColumnPairs of the fold
// step under way. Every part of tjoin reads and writes its fields directly.
//
// The one global store, and operations that talk through it rather than
// through their arguments and results, are the design, on purpose:
// findCommonColumns leaves the ColumnPairs here for the operator that follows
// it, naturalJoin falls back to the product when they are none, and the
// matching itself prints "Kozos oszlop: Nincs". Do not take them for
// accidents to tidy away.

#ifndef TJOIN_STORE_STORE_H_
#define TJOIN_STORE_STORE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/relation.h"

namespace tjoin {

// A likely mistake in an input that is in the format all the same, such as a
// line holding two rows: the input's line where it first stands, and what
// tjoin made of it.
struct Warning {
  std::size_t line;  // 1-based
  std::string text;  // one line: "table 'A': the line holds 3 rows, ..."
};

struct RelationStore {
  // The run's text: one line feed (the empty cell, see Cell), the input file's
  // bytes (a copy of them, read once) and one more line feed, so that every
  // word in it ends at white space. The names, types and cells read from the
  // input point into it; nothing writes to it after the reader has filled it,
  // and it must not be replaced while a Relation holds content.
  std::string text = "\n";

  std::array<Relation, MaxTables> tables;  // in the order the heading names them
  std::int32_t tableCount = 1;             // names in the heading; never below 1

  // For input table t, its row lines as they stand in the text, each ended by
  // a line feed, where those bytes are exactly the lines the table's cells
  // make: every row holds as many values as the table has columns, and one
  // line feed follows each row. Empty otherwise, and for a table without rows.
  std::array<std::string_view, MaxTables> rowsInText{};

  // For input table t, the offset in the text of its header line's first
  // byte: the place of the warnings about the fold step that joins it.
  std::array<std::size_t, MaxTables> headerAt{};

  // The likely mistakes found so far: the reader's, in the order of their
  // places, then the fold's, step by step. The driver prints them.
  std::vector<Warning> warnings;

  Relation result;  // the fold so far, named "result"

  // Where an operator builds its output before handing it to result. One
  // Relation serves every fold step, so its pages are mapped once per run
  // rather than once per step; beyond the counts it holds leftovers.
  Relation scratch;

  // ColumnPair k, for k < pairCount, is (leftIndex[k], rightIndex[k]): a column
  // of the step's left Relation and the right column it is common with.
  std::int32_t pairCount = 0;
  std::array<std::int32_t, MaxColumns> leftIndex{};
  std::array<std::int32_t, MaxColumns> rightIndex{};
};

// The store of the run. It is never destroyed: the process's end releases its
// memory at once, where destroying it would unmap Relation by Relation.
extern RelationStore& store;

// Returns the store to the state in which the program starts: no input text,
// tableCount 1, no row lines or warnings, pairCount 0 and every Relation empty.
void resetStore();

// Whether every Relation of the store holds its cell storage; false when the
// system refused the memory for one.
bool storeHasCells();

}  // namespace tjoin

#endif  // TJOIN_STORE_STORE_H_
