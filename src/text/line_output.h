// Where tjoin's lines go: standard output (the console messages), standard error, the output file,
// or a string (tests, the fuzzer). Every byte tjoin writes to a descriptor goes through writeAll;
// writeLines, the way in for lines, gives each line the platform's line end on the way.

#ifndef TJOIN_TEXT_LINE_OUTPUT_H_
#define TJOIN_TEXT_LINE_OUTPUT_H_

#include <string>
#include <string_view>

namespace tjoin {

struct LineOutput {
  int fd = -1;            // the descriptor written, or -1: the lines go to text
  std::string text;       // the lines written, when fd is -1
  int error = 0;          // errno of the first failed write; nothing is written after it
  std::string converted;  // lines with the platform's line ends, where those are CR LF
};

// Hands lines, whole lines each ending with a line feed, to out in one write() where the system
// takes them at once: to a descriptor with the platform's line ends, to text as they are.
void writeLines(LineOutput& out, std::string_view lines);

// Appends lines to to with each line feed as the platform's line end.
void appendWithLineEnds(std::string& to, std::string_view lines);

// Writes bytes to fd as they are, without allocating. Returns 0, or the errno of the write that
// failed (EIO for one that wrote nothing).
int writeAll(int fd, std::string_view bytes);

// Standard output and standard error: descriptors 1 and 2, unless a test or the fuzzer keeps their
// lines in text.
LineOutput& standardOutput();
LineOutput& standardError();

// Writes message, whole lines, to standard output at once, so that it stands before any later line
// on standard error.
void print(std::string_view message);

// Writes "tjoin: ", reason and a line end to standard error.
void printError(std::string_view reason);

}  // namespace tjoin

#endif  // TJOIN_TEXT_LINE_OUTPUT_H_
