// The run of tjoin: read the input file, fold its tables left to right into store.result, write the
// output file. Console messages go to standard output; errors and warnings, one line "tjoin: ..."
// each, to standard error (warnings change neither the output nor the exit status).

#ifndef TJOIN_DRIVER_RUN_H_
#define TJOIN_DRIVER_RUN_H_

#include <string>

namespace tjoin {

constexpr int ExitUsage = -1;
constexpr int ExitOk = 0;
constexpr int ExitError = 1;

// Folds the input tables into store.result by natural joins, but a step after the first that shares
// no column prints "direktszorzat jon" and takes the direct product; a single table is announced
// ("Egy tabla van csak, eredmeny kiirasa!") and becomes the result. Columns likely meant to be
// common add a warning. Returns false, naming the step in *err, when a step has more than
// MaxColumns column pairs or an output larger than a Relation.
bool foldTables(std::string* err);

// Says on standard error why a console message was lost ("tjoin: cannot write standard output:
// ..."), if one was; returns whether it did.
bool reportLostConsole();

// The whole job for the two file arguments, every message printed (a refused allocation as "tjoin:
// out of memory"); returns the exit status.
// REQUIRES: the store in its initial state; guardStandardStreams() called.
int run(const char* inputPath, const char* outputPath);

// The whole command, argv as main takes it: the usage line and ExitUsage without exactly two file
// arguments, else as run(). REQUIRES: as run().
int runCommand(int argc, char** argv);

}  // namespace tjoin

#endif  // TJOIN_DRIVER_RUN_H_
