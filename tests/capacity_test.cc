// The capacities at their bounds, as one table: a table, a header, a heading
// or a fold step's result at exactly its capacity passes, one more is
// refused, the reader's refusals naming their line; the fold steps are tried
// as a join and as a direct product, in the first step and in a later one.

#include <gtest/gtest.h>

#include <string>

#include "driver/run.h"
#include "input/cell_end.h"
#include "store/store.h"
#include "store_helpers.h"

namespace tjoin {
namespace {

// Reads input and folds its tables; returns "" or the error.
std::string fold(const std::string& input) {
  std::string err = load(input);
  if (!err.empty()) return err;
  bool ok = false;
  printedBy([&] { ok = foldTables(&err); });
  return ok ? "" : err;
}

TEST(Capacity, FoldStepsAtTheBounds) {
  const std::string rows = "the result would have more than 10000 rows";
  // Joined on k: 3 left rows meet 3333 right ones, and the j row meets 1 or 2.
  auto join = [](int jRows) {
    return "join(A,B)\n\nA(k t, a t)\nk,1\nk,2\nk,3\nj,4\n\nB(k t)\n" + repeatedLines(3333, "k") +
           repeatedLines(jRows, "j");
  };
  auto product = [](int left, int right) {
    return "join(A,B)\n\nA(a t)\n" + repeatedLines(left, "a", true) + "\nB(b t)\n" +
           repeatedLines(right, "b", true);
  };
  // A later step: A and B join one to one on k, then C shares no column.
  auto laterProduct = [](int right) {
    return "join(A,B,C)\n\nA(k t)\n" + repeatedLines(73, "k", true) + "\nB(k t)\n" +
           repeatedLines(73, "k", true) + "\nC(c t)\n" + repeatedLines(right, "c", true);
  };
  // Joined on p0: A's 26 columns and B's others, 24 or 25.
  auto wideJoin = [](int others) {
    return "join(A,B)\n\n" + wideHeader("A", 26, "p") + "\nB(p0 t, " +
           wideHeader("", others, "q").substr(1);
  };
  auto wideLaterProduct = [](int right) {
    return "join(A,B,C)\n\n" + wideHeader("A", 25, "p") + "\n" + wideHeader("B", 1, "p") + "\n" +
           wideHeader("C", right, "q");
  };
  // MaxRows rows of "1", then a table B joined with them on x.
  auto tall = [](const std::string& more) {
    return "join(A,B)\n\nA(x t)\n" + repeatedLines(MaxRows, "1") + more + "\nB(x t)\n1\n";
  };
  // count one-column tables, each joined with the next on x.
  auto many = [](int count) {
    std::string heading = "join(", blocks;
    for (int t = 0; t < count; ++t) {
      heading += (t > 0 ? ",T" : "T") + std::to_string(t);
      blocks += "\nT" + std::to_string(t) + "(x t)\n1\n";
    }
    return heading + ")\n" + blocks;
  };
  // left x right columns, all named a: every pair of them is common.
  auto pairs = [](int left, int right) {
    auto header = [](const char* table, int columns) {
      std::string header = std::string(table) + "(a t";
      for (int c = 1; c < columns; ++c) header += ", a t";
      return header + ")\n";
    };
    return "join(A,B)\n\n" + header("A", left) + "\n" + header("B", right);
  };
  const std::string step1 = "fold step 1 ('A' with 'B'): ";
  const std::string wide = "the result would have 51 columns, more than 50";
  // The result's shape, rows x columns, for a run that passes.
  struct Case {
    std::string input, error, shape = "";
  } cases[] = {
      {tall(""), "", "10000x1"},
      {tall("1\n"), "line 10004: table 'A' has more than 10000 rows"},
      {"join(A)\n\n" + wideHeader("A", MaxColumns, "c"), "", "0x50"},
      {"join(A)\n\n" + wideHeader("A", MaxColumns + 1, "c"),
       "line 3: table 'A' has 51 columns, more than 50"},
      {many(MaxTables), "", "1x1"},
      {"\n" + many(MaxTables + 1), "line 2: the heading names 11 tables, more than 10"},
      {pairs(5, 10), "", "0x5"},
      {pairs(8, 8), step1 + "64 column pairs, more than 50"},
      {join(1), "", "10000x2"},
      {join(2), step1 + rows},
      {product(100, 100), "", "10000x2"},
      {product(73, 137), step1 + rows},
      {laterProduct(136), "", "9928x2"},
      {laterProduct(137), "fold step 2 (the result with 'C'): " + rows},
      {wideJoin(24), "", "0x50"},
      {wideJoin(25), step1 + wide},
      {wideLaterProduct(25), "", "0x50"},
      {wideLaterProduct(26), "fold step 2 (the result with 'C'): " + wide},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error, fold(c.input)) << c.input.substr(0, 200);
    if (c.error.empty()) {
      EXPECT_EQ(c.shape, std::to_string(store.result.rowCount) + "x" +
                             std::to_string(store.result.columnCount))
          << c.input.substr(0, 200);
    }
  }
}

TEST(Capacity, ValuesBeyondFiftyColumnsAreDropped) {
  // Every row of a full table holds 52 values; the last two go nowhere, so
  // column 49 of the last row holds its own value and nothing lies beyond.
  std::string row;
  for (int c = 0; c < MaxColumns + 2; ++c) {
    if (c > 0) row += ',';
    row += std::to_string(c);
  }
  ASSERT_EQ("",
            load("join(A)\n\n" + wideHeader("A", MaxColumns, "c") + repeatedLines(MaxRows, row)));
  const Relation& table = store.tables[0];
  ASSERT_EQ(MaxColumns, table.columnCount);
  ASSERT_EQ(MaxRows, table.rowCount);
  EXPECT_EQ("49", cellText(cellAt(table, MaxColumns - 1, MaxRows - 1)));
  EXPECT_EQ("0", cellText(cellAt(table, 0, MaxRows - 1)));
}

}  // namespace
}  // namespace tjoin
