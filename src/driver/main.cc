// tjoin <inputfile> <outputfile>: joins the tables of the input file and writes
// them, with their join, to the output file.

#include "driver/run.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  // Before anything is opened or written.
  tjoin::guardStandardStreams();
  tjoin::handleEndingSignals();
  return tjoin::runCommand(argc, argv);
}
