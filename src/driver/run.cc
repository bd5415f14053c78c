#include "driver/run.h"

#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "input/input_file.h"
#include "input/reader.h"
#include "ops/join.h"
#include "ops/matching.h"
#include "ops/product.h"
#include "output/output_file.h"
#include "platform/platform.h"
#include "store/store.h"
#include "text/line_output.h"
#include "text/quote.h"

namespace tjoin {
namespace {

// "fold step 1 ('A' with 'B')", or "fold step 2 (the result with 'C')".
std::string describeStep(int i) {
  std::string left = i == 1 ? quoted(store.tables[0].name, QuotedBytes) : "the result";
  return "fold step " + std::to_string(i) + " (" + left + " with " +
         quoted(store.tables[i].name, QuotedBytes) + ")";
}

// The warning lines of a run: more would bury the first, which explain the rest.
constexpr std::size_t MaxWarningLines = 10;

// The run's warnings, printed as they are found: the reader's before the fold,
// the fold's after it. The count printed is the index of the next to print.
struct Warner {
  std::string_view file;
  std::size_t printed = 0;

  // "tjoin: in.txt:5: warning: ..." for each warning not yet printed, up to
  // MaxWarningLines in the run.
  void printNew() {
    for (; printed < store.warnings.size(); ++printed) {
      if (printed >= MaxWarningLines) continue;
      const Warning& warning = store.warnings[printed];
      printError(placeInInput(file, warning.line) + ": warning: " + warning.text);
    }
  }
  // Then, once the run has found all it will, how many were left out.
  void printAll() {
    printNew();
    if (printed > MaxWarningLines) {
      std::size_t more = printed - MaxWarningLines;
      printError(placeInInput(file, 0) + ": warning: " + counted(more, "more warning") +
                 " left out");
    }
  }
};

// Prints err as the run's error line; returns the failed run's status.
int printFailure(const std::string& err) {
  printError(err);
  return ExitError;
}

// Says "tjoin: out of memory" on standard error without allocating (the
// memory may stay refused); returns the failed run's status.
int printOutOfMemory() {
  if (writeAll(2, "tjoin: out of memory") == 0) writeAll(2, LineEnd);
  return ExitError;
}

// Runs job and returns its status, or says "tjoin: out of memory" where the
// system refuses an allocation: the store's own memory, or any string or
// vector of the run (a ulimit, a full machine).
template <typename Job>
int guardMemory(Job job) {
  try {
    return job();
  } catch (const std::bad_alloc&) {
    return printOutOfMemory();
  } catch (const std::length_error&) {
    return printOutOfMemory();
  }
}

int runJob(const char* inputPath, const char* outputPath) {
  if (!storeHasCells()) return printOutOfMemory();
  std::string err;
  Warner warner{inputPath};
  if (!readInputFile(inputPath, &err)) {
    warner.printAll();
    return printFailure(err);
  }
  warner.printNew();
  const bool folded = foldTables(&err);
  warner.printAll();
  if (!folded) return printFailure(err);
  // The console messages must have reached standard output before the output
  // file is touched: a run whose messages are lost has failed.
  if (reportLostConsole()) return ExitError;
  // Opened only now: a run that fails before this leaves the output file as it was.
  if (!writeOutputFile(outputPath, &err)) return printFailure(err);
  return ExitOk;
}

}  // namespace

bool foldTables(std::string* err) {
  if (store.tableCount == 1) {
    print("Egy tabla van csak, eredmeny kiirasa!\n");
    copyRelation(store.tables[0], store.result);
    store.result.name = "result";
    return true;
  }
  for (int i = 1; i < store.tableCount; ++i) {
    // The first step always joins: with no common column the join is the
    // product, and only a later step announces a product as such.
    const Relation& left = i == 1 ? store.tables[0] : store.result;
    const Relation& right = store.tables[i];
    std::string unlike;
    bool ok = findCommonColumns(left, right, err, &unlike);
    if (!unlike.empty()) {
      store.warnings.push_back({lineInInput(store.headerAt[i]), describeStep(i) + ": " + unlike});
    }
    if (ok && i > 1 && store.pairCount == 0) {
      print("direktszorzat jon\n");
      ok = directProduct(left, right, err);
    } else if (ok) {
      ok = naturalJoin(left, right, err);
    }
    if (!ok) {
      *err = describeStep(i) + ": " + *err;
      return false;
    }
  }
  return true;
}

bool reportLostConsole() {
  int error = standardOutput().error;
  if (error != 0) printError("cannot write standard output: " + errorText(error));
  return error != 0;
}

int run(const char* inputPath, const char* outputPath) {
  return guardMemory([&] { return runJob(inputPath, outputPath); });
}

int runCommand(int argc, char** argv) {
  return guardMemory([&] {
    std::vector<std::string> args = commandArguments(argc, argv);
    if (args.size() != 2) {
      print("Usage: tjoin <inputfile> <outputfile>\n");
      // A usage line that nobody sees is said where it can be; the status
      // stays the usage error's, which callers may test for.
      reportLostConsole();
      return ExitUsage;
    }
    return runJob(args[0].c_str(), args[1].c_str());
  });
}

}  // namespace tjoin
