// The output file: the heading line, the input tables and the result, written
// so that no failure and no interruption leaves a torn file behind.

#ifndef TJOIN_OUTPUT_OUTPUT_FILE_H_
#define TJOIN_OUTPUT_OUTPUT_FILE_H_

#include <string>

namespace tjoin {

// Writes the output (writeInputTables, then writeRelation of store.result) to
// the file at path, with the platform's line ends, in one of three ways:
// - Replaced, where path names a regular file with one link or nothing: a new
//   file beside it is renamed over it once whole, so that path names the old
//   file (or nothing) or the whole new one; a signal that ends tjoin removes
//   the new file first. It keeps the old file's owner, group and permission
//   bits, set-user-ID and set-group-ID included, or gets 0664 as the umask
//   allows. A symbolic link stays a link: what it leads to is replaced or made.
// - Through tjoin's standard output or error, at its offset, where path is the
//   file open for writing there.
// - In place (emptied, then written), where a new file would change what the
//   output is: not a regular file, more than one hard link, or an owner, group,
//   directory or system that refuses a new file. A regular file is emptied
//   only once the output is built in memory, no other tjoin writes it, and
//   the room for it was there; signals that end tjoin wait until it is whole.
// Returns false, with a one-line reason naming path in *err, when the output
// cannot be written whole: the old file is then as it was (in place, an I/O
// error after the room check can leave it short), and no file this run made
// is left. A failed allocation throws std::bad_alloc, leaving the same files.
bool writeOutputFile(const char* path, std::string* err);

}  // namespace tjoin

#endif  // TJOIN_OUTPUT_OUTPUT_FILE_H_
