#include "driver/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "store/store.h"
#include "temp_dir.h"
#include "text/line_output.h"

namespace tjoin {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string err;  // standard error, the input's path written as "in.txt"
};

// Runs tjoin on input, from the file in.txt in dir to out.txt beside it, with
// standard output and standard error kept in memory.
Outcome runOn(const fs::path& dir, const std::string& input) {
  const fs::path in = dir / "in.txt";
  std::ofstream(in, std::ios::binary) << input;
  LineOutput& out = standardOutput();
  LineOutput& err = standardError();
  out.fd = -1;
  err.fd = -1;
  resetStore();
  Outcome outcome;
  outcome.status = tjoin::run(in.string().c_str(), (dir / "out.txt").string().c_str());
  out.fd = 1;
  err.fd = 2;
  out.text.clear();
  outcome.err.swap(err.text);
  const std::string path = in.string();
  for (std::size_t at; (at = outcome.err.find(path)) != std::string::npos;) {
    outcome.err.replace(at, path.size(), "in.txt");
  }
  return outcome;
}

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "join(T0,...,T9)" and ten blocks whose one row line "1 2,3" holds two rows,
// the second with a value too many: twenty warnings.
std::string tenTablesOfMistakes() {
  std::string heading = "join(", blocks;
  for (int t = 0; t < 10; ++t) {
    std::string name = std::string(1, 'T').append(std::to_string(t));
    heading += name + (t < 9 ? "," : ")\n");
    blocks.append("\n").append(name).append("(x t)\n1 2,3\n");
  }
  return heading + blocks;
}

TEST(Warnings, PointOutLikelyMistakesAtTheirLines) {
  const std::string w = "tjoin: in.txt:";
  const std::string rows =
      " rows, since white space separates rows (a value cannot hold a blank or a tab)";
  struct Case {
    std::string input;
    std::string warnings;       // with the error line, if any
    std::string readBack = "";  // of the output read as input
  } cases[] = {
      // Tab-separated rows; a blank inside a value: each line holds rows.
      {"join(A)\n\nA(x t, y t, z t)\n1\t2\t3\n4 5 6\n7,8,9\n",
       w + "4: warning: table 'A': the line holds 3" + rows + "; 1 more line like it\n"},
      // Values too many and too few, each kind once with the count of the
      // rest; the short rows of a line of two ("York") are not counted.
      {"join(A)\n\nA(x t, y t)\n1,New York\n1,2,3\n4\n5,6,7,8\n,\n",
       w + "4: warning: table 'A': the line holds 2" + rows + "\n" + w +
           "5: warning: table 'A': the row '1,2,3' holds 3 values for 2 columns: the rest are "
           "dropped; 1 more row like it\n" +
           w +
           "6: warning: table 'A': the row '4' holds 1 value for 2 columns: the missing cells are "
           "empty\n"},
      // Blocks in another order than the heading's.
      {"join(Orders,Customers)\n\nCustomers(cno t)\n1\n\nOrders(ono t, cno t)\n1,1\n",
       w +
           "3: warning: table 'Orders': the header line names it 'Customers'; the blocks take "
           "the heading's names in order\n" +
           w +
           "6: warning: table 'Customers': the header line names it 'Orders'; the blocks take "
           "the heading's names in order\n"},
      // A semicolon in the heading: one table, and a block not read.
      {"join(A;B)\n\nA(x t)\n1\n\nB(x t)\n1\n",
       w +
           "3: warning: table 'A;B': the header line names it 'A'; the blocks take the "
           "heading's names in order\n" +
           w + "6: warning: the block 'B' is not read: the heading names only 1 table: 'A;B'\n"},
      // A misspelt heading.
      {"jion(A)\n\nA(x t)\n1\n",
       w + "1: warning: the heading begins 'jion(', not 'join(': its first five bytes are "
           "dropped whatever they are\n"},
      // Columns alike but for type or letter case, at the right table's
      // header line; the output still holds them.
      {"join(A,B,C)\n\nA(k t)\n1\n\nB(k t, cno int, Day t)\n1,2,3\n\nC(cno INT, day T)\n",
       w + "9: warning: fold step 2 (the result with 'C'): 'cno int' of the left and 'cno INT' "
           "of the right are not common: a common column's name and type are equal byte for "
           "byte; 1 more pair like it\n",
       w + "9: warning: fold step 2 (the result with 'C'): 'cno int' of the left and 'cno "
           "INT' of the right are not common: a common column's name and type are equal byte "
           "for byte; 1 more pair like it\n"},
      // Names of any length are cut as rows are, so that a warning stays a
      // line a person reads.
      {"join(A," + std::string(61, 'n') + ")\n\nA(" + std::string(61, 'c') + " t)\n\nB(" +
           std::string(61, 'c') + " T)\n",
       w + "5: warning: table '" + std::string(60, 'n') + "...': the header line names it 'B'; " +
           "the blocks take the heading's names in order\n" + w + "5: warning: fold step 1 ('A' " +
           "with '" + std::string(60, 'n') + "...'): '" + std::string(60, 'c') + "...' of the " +
           "left and '" + std::string(60, 'c') + "...' of the right are not common: a common " +
           "column's name and type are equal byte for byte\n",
       w + "5: warning: fold step 1 ('A' with '" + std::string(60, 'n') + "...'): '" +
           std::string(60, 'c') + "...' of the left and '" + std::string(60, 'c') + "...' of " +
           "the right are not common: a common column's name and type are equal byte for " +
           "byte\n"},
      // Ten lines at most, then how many were left out.
      {tenTablesOfMistakes(),
       [&] {
         std::string lines;
         for (int t = 0; t < 5; ++t) {
           std::string table = "table 'T" + std::to_string(t) + "': ";
           std::string line = std::to_string(4 + 3 * t);
           lines += w + line + ": warning: " + table + "the line holds 2" + rows + "\n";
           lines += w + line + ": warning: " + table +
                    "the row '2,3' holds 2 values for 1 column: the rest are dropped\n";
         }
         return lines + "tjoin: 'in.txt': warning: 10 more warnings left out\n";
       }()},
      // Warnings stand before an error; those at and after its line are not
      // said: the header line's name taken for a row holds too few values.
      {"join(A,B)\n\nA(x t, y t)\n1 2\n\nB (y t)\n",
       w + "4: warning: table 'A': the line holds 2" + rows + "\n" + w +
           "6: table 'B': a blank before \"(\": 'B ('\n"},
      // Nothing to say: a one-column table with empty cells, written as
      // empty lines, and the result block of tjoin's own output.
      {"join(A,B)\n\nA(x t)\n1\n\n\n\nB(x t, y t)\n,\n1,\n\nresult(x t, y t)\n1,\n", ""},
      // Nor of rows indented, or ended by CR LF or blanks, which the row loop
      // leaves to a second look.
      {"join(A)\r\n\r\nA(x t, y t) \r\n  1,2\r\n\t3,4  \r\n5,6 \n7,8\r\n", ""},
  };
  TempDir dir("run");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Outcome first = runOn(dir.path(), c.input);
    EXPECT_EQ(c.warnings, first.err);
    if (first.status != 0) continue;
    // The output, read back, is quiet but for what its tables still hold.
    Outcome again = runOn(dir.path(), fileText(dir.path() / "out.txt"));
    EXPECT_EQ(0, again.status);
    EXPECT_EQ(c.readBack, again.err);
  }
}

}  // namespace
}  // namespace tjoin
