// Loading the input file: its bytes into store.text, then the reader.

#ifndef TJOIN_INPUT_INPUT_FILE_H_
#define TJOIN_INPUT_INPUT_FILE_H_

#include <string>

namespace tjoin {

// Loads the file at path into store.text (a line feed, its bytes, a line feed) and reads it with
// readStoreText. Returns false, with a line naming the file in *err, when it cannot be read, is
// over MaxInputBytes or is refused by the reader; a failed read keeps nothing it read.
// REQUIRES: the store in its initial state (resetStore).
bool readInputFile(const char* path, std::string* err);

}  // namespace tjoin

#endif  // TJOIN_INPUT_INPUT_FILE_H_
