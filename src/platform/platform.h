// Every call tjoin makes to the operating system, for POSIX systems and for Windows. File names are
// bytes; on Windows UTF-8 (lone surrogates included) that each call turns into UTF-16. A function
// returning int returns 0 or an errno value, or, where it opens a file, the descriptor or -1 with
// errno set. On Windows an error without an errno counterpart is its code negated; errorText gives
// the text of either, on one line.

#ifndef TJOIN_PLATFORM_PLATFORM_H_
#define TJOIN_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tjoin {

// The end of a line in the platform's text files, and the bytes that end a directory's name in a
// path: "\n" and "/", or on Windows "\r\n" and "/\\".
extern const std::string_view LineEnd;
extern const std::string_view PathSeparators;

// The arguments, argv[1] on; on Windows the command line as CommandLineToArgvW splits it.
std::vector<std::string> commandArguments(int argc, char** argv);

std::string errorText(int error);

// Opens the null device, read-only, on each of descriptors 0, 1 and 2 that is closed, so that no
// file tjoin opens takes one and a message written there fails. 1 and 2 take bytes as they are.
void guardStandardStreams();

// Makes every signal that would end tjoin and can be caught (on Windows Ctrl-C, Ctrl-Break, the
// console's closing) remove the new file, if any, then end tjoin as it would have; one the caller
// ignored stays ignored. SIGXFSZ is ignored: a write past the file-size limit fails with EFBIG.
void handleEndingSignals();

// From hold to release those signals wait; one that came takes effect on release. Not nested.
void holdEndingSignals();
void releaseEndingSignals();

int openInput(const char* path);
bool regularFileSize(int fd, std::uint64_t* size);

// read() and write(): at most n bytes, or -1 with errno set.
std::ptrdiff_t readSome(int fd, char* buffer, std::size_t n);
std::ptrdiff_t writeSome(int fd, const char* bytes, std::size_t n);

// What an output file is: enough to tell whether a new file could replace it without a change.
struct FileFacts {
  bool regular = false;     // a regular file, not a pipe, device or directory
  std::uint64_t links = 1;  // hard links to it
  std::uint64_t device = 0, inode = 0;
  unsigned mode = 0;  // permission bits
  std::int64_t owner = -1, group = -1;
  int writeRefused = 0;  // why the process may not open it for writing (errno), or 0
};

// The facts of the file at path, symbolic links followed (ENOENT where nothing is there).
int fileFacts(const char* path, FileFacts* facts);

// 1 or 2 where that descriptor is open for writing on the file of facts; else -1.
int standardStreamOf(const FileFacts& facts);

// The entry path names once its symbolic links are followed: on POSIX systems up to 40 (ELOOP
// past them), a dangling one to its target; on Windows only a link to an existing file.
int resolveLinks(const char* path, std::string* resolved);

// False, with errno set, where the system has no random bytes to give.
bool randomBytes(unsigned char* bytes, std::size_t n);

// The new file that replaces an output, one at a time, in that file's directory: without a name
// where the system can, else hidden. Until renameNewFile, every ending signal removes it first.

// dir ends at a separator, or is "" for the current directory.
int openNewFileDirectory(const std::string& dir);

// Permission bits 0600 where privately, else 0664 less the umask. EOPNOTSUPP where the system or
// the file system cannot make a file without a name, or could not name it later.
int createUnnamedFile(bool privately);

// Never opens a file already there (EEXIST), a planted link included; bits as createUnnamedFile.
int createNamedFile(const std::string& name, bool privately);

// Names the unnamed new file open on fd (EEXIST where the name is taken).
int nameNewFile(int fd, const std::string& name);

// Gives the file the owner and group of facts (EPERM where the process may not).
int keepOwner(int fd, const FileFacts& facts);

// Gives the file the permission bits of facts, set-user-ID, set-group-ID and sticky included.
// REQUIRES: the last write to it is done (a write may clear the first two).
int keepMode(int fd, const FileFacts& facts);

// Over target, in one step; then no longer tjoin's. EACCES, EPERM or EBUSY: the system refused.
// REQUIRES: the new file is named and closed.
int renameNewFile(const std::string& target);

// Removes the new file, if it has a name, as far as it can.
void removeNewFile();

// For writing, not emptied; created where missing (0664 less the umask), and *created says so.
int openOutput(const char* path, bool* created);

// Waits for the file's advisory lock, where it has locks, and holds it until fd is closed.
void lockFile(int fd);

// Whether the file may grow to bytes bytes, its old content given up (EFBIG, ENOSPC or EDQUOT if
// not): a check, not a reservation; 0 where nothing tells (a pipe, a device).
int checkRoom(int fd, std::uint64_t bytes);

// Empties a regular file; anything else has nothing to empty.
int emptyFile(int fd);
int closeFile(int fd);

void removeFile(const char* path);

// Prefaults the pages [start, start + bytes) touches in one call rather than a fault each: a hint,
// ignored within one page. REQUIRES: those pages are the caller's, mapped writable.
void prefaultPages(void* start, std::size_t bytes);

// Zero-filled memory that costs nothing until written, or nullptr.
void* mapZeroPages(std::size_t bytes);
void unmapZeroPages(void* pages, std::size_t bytes);

}  // namespace tjoin

#endif  // TJOIN_PLATFORM_PLATFORM_H_
