#include "input/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "input/reader.h"
#include "platform/platform.h"
#include "store/store.h"
#include "text/quote.h"

namespace tjoin {

namespace {

// The input's descriptor, closed however reading ends: also when the memory
// for the text is refused and the run unwinds to the driver.
struct InputFile {
  int fd;
  ~InputFile() {
    if (fd >= 0) closeFile(fd);
  }
};

// "cannot read 'in.txt': Permission denied".
std::string cannotRead(const char* path, int error) {
  return "cannot read " + quoted(path) + ": " + errorText(error);
}

// "'in.txt': the file is 5368709120 bytes; tjoin reads files of at most ...".
std::string tooLarge(const char* path, std::uint64_t bytes, bool exact) {
  return quoted(path) + ": " + inputTooLarge("the file", bytes, exact);
}

// Reads the file open on fd into store.text: a line feed, its bytes, a line
// feed. Returns false, with the reason in *err and the text half read, when
// the file cannot be read or is larger than MaxInputBytes.
bool loadText(const char* path, int fd, std::string* err) {
  std::uint64_t size = 0;
  if (regularFileSize(fd, &size) && size > MaxInputBytes) {
    *err = tooLarge(path, size, true);
    return false;
  }

  // Read straight into the store's text, behind its leading line feed. The
  // file's size is only a hint: pipes have none, and files can grow. Sizes
  // are counted in 64 bits: on a 32-bit system the text's room for the
  // largest input and its two line feeds is more than a size_t holds.
  std::string& text = store.text;
  // One byte more than the largest input, to see that a pipe gives more.
  const std::uint64_t most = std::min<std::uint64_t>(1 + MaxInputBytes + 1, text.max_size());
  auto resize = [&](std::uint64_t bytes) {
    text.resize(static_cast<std::size_t>(std::min(bytes, most)));
  };
  text.reserve(static_cast<std::size_t>(std::min(size + 2, most)));
  // The text's pages backed in one call rather than a fault each as read()
  // fills them (without, W2, W3 and W7 took 3% to 5% more CPU).
  prefaultPages(text.data(), text.capacity());
  text.assign(1, '\n');
  resize(size + 2);
  std::size_t used = 1;
  for (;;) {
    if (used == text.size()) {
      resize(2 * std::uint64_t{used});
      if (used == text.size()) {  // more than a string holds here
        *err = cannotRead(path, ENOMEM);
        return false;
      }
    }
    std::ptrdiff_t n = readSome(fd, text.data() + used, text.size() - used);
    if (n < 0) {
      *err = cannotRead(path, errno);
      return false;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
    if (used - 1 > MaxInputBytes) {
      *err = tooLarge(path, used - 1, false);
      return false;
    }
  }
  text.resize(used);
  text += '\n';
  return true;
}

}  // namespace

bool readInputFile(const char* path, std::string* err) {
  InputFile input{openInput(path)};
  if (input.fd < 0) {
    *err = cannotRead(path, errno);
    return false;
  }
  if (!loadText(path, input.fd, err)) {
    std::string("\n").swap(store.text);  // nothing read is kept
    return false;
  }
  return readStoreText(path, err);
}

}  // namespace tjoin
