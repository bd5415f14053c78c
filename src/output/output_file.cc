#include "output/output_file.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "output/writer.h"
#include "platform/platform.h"
#include "store/store.h"
#include "text/line_output.h"
#include "text/quote.h"

namespace tjoin {
namespace {

// The output file's lines: the heading line, the input tables, the result.
void writeOutput(LineOutput& out) {
  writeInputTables(out);
  writeRelation(out, store.result);
}

// Writes the output to fd and returns the first errno of a write, or 0.
int writeOutputTo(int fd) {
  LineOutput out;
  out.fd = fd;
  writeOutput(out);
  return out.error;
}

// The output as the file's bytes, each line ending as the platform's text
// files end it.
std::string outputBytes() {
  LineOutput out;
  writeOutput(out);
  if (LineEnd.size() == 1) return std::move(out.text);
  std::string bytes;
  appendWithLineEnds(bytes, out.text);
  return bytes;
}

// Writes the output to the file at path, emptying it first, or creates it.
// regular tells whether path named a regular file.
//
// A regular file is emptied only once the whole output is built in memory
// (no allocation can fail after it), the file's lock is held (a second tjoin
// waits), and the room for the output was there; from then until it is
// whole and closed, the signals that would end tjoin are held back. A pipe, a
// terminal or a device has nothing to empty: the output streams to it, and a
// Ctrl-C still stops a run whose reader has stalled. Building in memory costs
// the output's size in memory, on this way only.
int writeInPlace(const char* path, bool regular) {
  std::string bytes;
  if (regular) bytes = outputBytes();
  bool created = false;
  int fd = openOutput(path, &created);
  if (fd < 0) return errno;
  int error = 0;
  bool hold = false;
  if (!regular) {
    error = writeOutputTo(fd);
  } else {
    lockFile(fd);
    error = checkRoom(fd, bytes.size());
    std::uint64_t oldSize = 0;
    hold = error == 0 && regularFileSize(fd, &oldSize);
    if (hold) holdEndingSignals();
    if (error == 0) error = emptyFile(fd);
    if (error == 0) error = writeAll(fd, bytes);
  }
  int closeError = closeFile(fd);
  if (hold) releaseEndingSignals();
  if (error == 0) error = closeError;
  // A file this run created goes again; an existing one that lacked room was
  // left as it was.
  if (error != 0 && created) removeFile(path);
  return error;
}

// Tries hidden names for the new file beside the file named base until
// attempt, which takes a name and returns 0 or an errno value, finds one that
// is not taken (attempt returns other than EEXIST). The names are hidden,
// random and say that the file is tjoin's: ".out.txt.tjoin-Xy3k9Q" for
// "out.txt", a long name cut short so that the name stays within what file
// systems take. Returns attempt's last value, or an errno value.
template <typename Attempt>
int tryHiddenNames(const std::string& base, Attempt attempt) {
  std::string prefix = ".";
  prefix.append(base, 0, 200).append(".tjoin-");
  constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char random[6];
    if (!randomBytes(random, sizeof random)) return errno;
    std::string name = prefix;
    for (unsigned char byte : random) name += Letters[byte % (sizeof Letters - 1)];
    if (int error = attempt(name); error != EEXIST) return error;
  }
  return EEXIST;
}

// Makes the new file in the directory openNewFileDirectory opened: without a
// name where the system can, else under a hidden name beside base. Returns
// the descriptor and whether it is named, or -1 with errno set.
int createNewFile(const std::string& base, bool privately, bool* named) {
  int fd = createUnnamedFile(privately);
  *named = fd < 0;
  if (fd >= 0) return fd;
  int error = tryHiddenNames(base, [&](const std::string& name) {
    fd = createNamedFile(name, privately);
    return fd >= 0 ? 0 : errno;
  });
  errno = error;
  return error == 0 ? fd : -1;
}

// Owns the new file: removes it and closes its descriptor when it goes out of
// scope before it is renamed, an allocation that failed on the way included.
struct NewFile {
  ~NewFile() {
    if (fd >= 0) closeFile(fd);
    removeNewFile();
  }
  int fd = -1;
};

// Writes the output to a new file beside target and renames it over target.
// old, where not null, holds the facts of the file there. The new file gets
// the old one's owner and group before its content, its permission bits
// after: a write by an unprivileged process clears set-user-ID and
// set-group-ID bits.
int replace(const std::string& target, const FileFacts* old) {
  // Made, named and renamed within the directory: a path the system takes
  // works, however long the hidden name beside it.
  std::size_t separator = target.find_last_of(PathSeparators);
  std::size_t baseStart = separator == std::string::npos ? 0 : separator + 1;
  const std::string base = target.substr(baseStart);
  NewFile file;
  bool named = true;
  int error = openNewFileDirectory(target.substr(0, baseStart));
  if (error == 0) {
    file.fd = createNewFile(base, old != nullptr, &named);
    if (file.fd < 0) error = errno;
  }
  if (error == 0 && old) error = keepOwner(file.fd, *old);
  if (error == 0) error = writeOutputTo(file.fd);
  if (error == 0 && old) error = keepMode(file.fd, *old);
  if (error == 0 && !named) {
    error =
        tryHiddenNames(base, [&](const std::string& name) { return nameNewFile(file.fd, name); });
  }
  if (error == 0) {
    error = closeFile(file.fd);
    file.fd = -1;
  }
  if (error == 0) error = renameNewFile(base);
  return error;
}

// Whether the system refused a step of replacing: the directory closed to the
// user (it may hold a file open to them), an owner or group the process
// cannot give, a rename the system will not make. Only trying tells.
bool replacingRefused(int error) { return error == EACCES || error == EPERM || error == EBUSY; }

// Chooses the way to write the output to path, from what path names now, and
// writes it that way. Returns 0, or the errno that stopped it.
int writeOutputAt(const char* path) {
  FileFacts facts;
  int error = fileFacts(path, &facts);
  if (error != 0 && error != ENOENT) return error;
  const bool exists = error == 0;
  if (exists) {
    // The shell opened it for tjoin (> out.txt): its offset is kept.
    if (int stream = standardStreamOf(facts); stream >= 0) return writeOutputTo(stream);
    // A new file would change what the output is: a pipe or a device stays
    // what it is, and every hard link shows the output.
    if (!facts.regular || facts.links > 1) return writeInPlace(path, facts.regular);
    // A file its permission bits keep from the user stays as it is, as an
    // open for writing would leave it: a new file renamed over it would get
    // round them.
    if (facts.writeRefused != 0) return facts.writeRefused;
  }
  std::string target;
  if (int linkError = resolveLinks(path, &target)) return linkError;
  // The entry that the links lead to must be the file that path opens (a
  // name under /proc may lead elsewhere); if not, the file is written as
  // path opens it.
  FileFacts found;
  if (exists && target != path &&
      (fileFacts(target.c_str(), &found) != 0 || found.device != facts.device ||
       found.inode != facts.inode)) {
    return writeInPlace(path, facts.regular);
  }
  error = replace(target, exists ? &facts : nullptr);
  // The one change of way, which only trying reveals. A file not there yet
  // is not made in place: the same directory would refuse it.
  if (exists && replacingRefused(error)) return writeInPlace(path, facts.regular);
  return error;
}

}  // namespace

bool writeOutputFile(const char* path, std::string* err) {
  int error = writeOutputAt(path);
  if (error == 0) return true;
  *err = "cannot write " + quoted(path) + ": " + errorText(error);
  return false;
}

}  // namespace tjoin
