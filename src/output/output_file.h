// The output file: the heading line, the input tables and the result, written so that no failure
// or interruption of tjoin leaves a torn file. README's "The output file" gives the whole promise.

#ifndef TJOIN_OUTPUT_OUTPUT_FILE_H_
#define TJOIN_OUTPUT_OUTPUT_FILE_H_

#include <string>

namespace tjoin {

// Writes the output (writeInputTables, then store.result) to path with the platform's line ends:
// through tjoin's standard output or error, at its offset, where path is the file open there for
// writing; in place where a new file would change what the output is (not a regular file, more
// than one hard link, a new file refused by the directory, the owner or the system); else as a new
// file, with the old one's owner, group and permission bits (or 0664 less the umask), renamed over
// path, or over what a symbolic link there leads to, once whole. A signal that ends tjoin removes
// the new file, or waits until a regular file written in place is whole.
// Returns false, with "cannot write 'path': ..." in *err, when the output cannot be written whole
// or the user may not write path: the old file is then as it was (in place, a write that fails
// after the room check can leave it short) and no file this run made is left. A failed allocation
// throws std::bad_alloc, leaving the files the same.
bool writeOutputFile(const char* path, std::string* err);

}  // namespace tjoin

#endif  // TJOIN_OUTPUT_OUTPUT_FILE_H_
