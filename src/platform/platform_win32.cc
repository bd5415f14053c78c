// Windows: files are opened and read and written through the system's calls,
// and held as the C runtime's descriptors over their handles. Bytes are read
// and written as they are; the output's line ends are made CR LF by
// writeLines (text/line_output.h). Files are named through the system's
// wide calls only: a narrow one would map each character outside the ANSI
// code page to a look-alike ("α" to "a") and reach another file. A new
// output file is moved over the old one with MoveFileExW; a console control
// event (Ctrl-C, Ctrl-Break, the console closed) while it is written removes
// it first, as the signals do on POSIX systems. Windows has no file without a
// name, so a kill while it is written may leave the hidden new file.

// rand_s, the system's random numbers, is declared only when asked for.
#define _CRT_RAND_S

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
// Needs windows.h before it.
#include <shellapi.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"

namespace tjoin {

const std::string_view LineEnd = "\r\n";
const std::string_view PathSeparators = "/\\";

namespace {

// A Windows name's UTF-16 in UTF-8. A lone surrogate, which the system lets
// a name hold, takes the three bytes UTF-8 gives other code points of its
// size, so that the name comes back whole from wideName.
std::string utf8(std::wstring_view wide) {
  std::string bytes;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t c = wide[i];
    if (c >= 0xd800 && c < 0xdc00 && i + 1 < wide.size() && wide[i + 1] >= 0xdc00 &&
        wide[i + 1] < 0xe000) {
      c = 0x10000 + ((c - 0xd800) << 10) + (wide[++i] - 0xdc00);
    }
    if (c < 0x80) {
      bytes += static_cast<char>(c);
      continue;
    }
    constexpr unsigned char Lead[] = {0, 0xc0, 0xe0, 0xf0};
    int extra = c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
    bytes += static_cast<char>(Lead[extra] | (c >> (6 * extra)));
    for (int k = extra - 1; k >= 0; --k) bytes += static_cast<char>(0x80 | ((c >> (6 * k)) & 0x3f));
  }
  return bytes;
}

// The UTF-16 name of the UTF-8 bytes in *wide. False where the bytes are no
// UTF-8 (an overlong or cut-off sequence, a code point past U+10FFFF).
bool wideName(std::string_view bytes, std::wstring* wide) {
  wide->clear();
  for (std::size_t i = 0; i < bytes.size();) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
    int extra = byte(0) < 0x80   ? 0
                : byte(0) < 0xc2 ? -1
                : byte(0) < 0xe0 ? 1
                : byte(0) < 0xf0 ? 2
                : byte(0) < 0xf5 ? 3
                                 : -1;
    if (extra < 0 || bytes.size() - i <= static_cast<std::size_t>(extra)) return false;
    constexpr unsigned char Payload[] = {0x7f, 0x1f, 0x0f, 0x07};
    char32_t c = byte(0) & Payload[extra];
    for (int k = 1; k <= extra; ++k) {
      if ((byte(k) & 0xc0) != 0x80) return false;
      c = (c << 6) | (byte(k) & 0x3f);
    }
    constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
    if (c < Least[extra] || c > 0x10ffff) return false;
    i += 1 + static_cast<std::size_t>(extra);
    if (c >= 0x10000) {
      *wide += static_cast<wchar_t>(0xd800 + ((c - 0x10000) >> 10));
      *wide += static_cast<wchar_t>(0xdc00 + ((c - 0x10000) & 0x3ff));
    } else {
      *wide += static_cast<wchar_t>(c);
    }
  }
  return true;
}

}  // namespace

std::vector<std::string> commandArguments(int, char**) {
  // The C runtime's argv holds the ANSI code page's look-alikes.
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) throw std::bad_alloc();  // its only failure
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) args.push_back(utf8(wide[i]));
  LocalFree(wide);
  return args;
}

std::string errorText(int error) {
  if (error >= 0) return std::strerror(error);
  wchar_t* text = nullptr;
  DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(-error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string line = n > 0 ? utf8(std::wstring_view(text, n)) : std::string();
  LocalFree(text);
  // One line, without the sentence's full stop: "The network name cannot
  // be found.\r\n" says "The network name cannot be found".
  for (char& c : line) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == '.')) line.pop_back();
  if (line.empty()) line = "Windows error " + std::to_string(-error);
  return line;
}

void guardStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (_get_osfhandle(fd) == -1) {
      if (_open("NUL", _O_RDONLY | _O_BINARY) != fd) return;
    }
  }
  // Console messages get their CR LF from writeLines, not from the C
  // runtime's text mode.
  _setmode(1, _O_BINARY);
  _setmode(2, _O_BINARY);
}

namespace {

// The new file that a console control event removes, by its full name. The
// handler runs on a thread of its own: it takes newFileLock and never gives
// it back, so that the main thread, which takes the lock to rename or remove
// the file, stops there until the process ends.
SRWLOCK newFileLock = SRWLOCK_INIT;
std::wstring newFileDirectory;
std::wstring newFileName;  // the directory's path and the name; empty while there is none

// While set, an event waits in its handler (on its own thread) until the
// main thread clears it.
volatile LONG holding = 0;

BOOL WINAPI removeNewFileAndEnd(DWORD) {
  while (holding) Sleep(1);
  AcquireSRWLockExclusive(&newFileLock);
  if (!newFileName.empty()) DeleteFileW(newFileName.c_str());
  return FALSE;  // on to the default handler, which ends the process
}

// The errno value of a Windows error, or the error negated where it has no
// counterpart (errorText then gives the system's text).
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;  // the file is open elsewhere, or read-only
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
      return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return error > 0 && error <= INT_MAX ? -static_cast<int>(error) : EIO;
  }
}

// Why the file at name could not be opened, just after the call failed: a
// directory, which the system refuses as it refuses a file the user may not
// open, says so.
int openError(const std::wstring& name) {
  DWORD error = GetLastError();
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  return errnoOf(error);
}

// A descriptor for the handle of a file just opened, or -1 with errno set
// (the handle closed).
int descriptorOf(HANDLE file, int flags) {
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    errno = EMFILE;
  }
  return fd;
}

}  // namespace

void handleEndingSignals() { SetConsoleCtrlHandler(removeNewFileAndEnd, TRUE); }

void holdEndingSignals() { holding = 1; }

void releaseEndingSignals() { holding = 0; }

// The handles are not inherited: no process tjoin starts holds the files.
// Shared as the C runtime's _open shares them.
int openInput(const char* path) {
  std::wstring name;
  if (!wideName(path, &name)) {
    errno = EILSEQ;
    return -1;
  }
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = openError(name);
    return -1;
  }
  return descriptorOf(file, _O_RDONLY);
}

bool regularFileSize(int fd, std::uint64_t* size) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) return false;
  *size = static_cast<std::uint64_t>(info.st_size);
  return true;
}

// Straight to the system rather than through _read and _write, which make
// every Windows error they do not know "Invalid argument". As they do, a
// pipe whose writer has gone is at its end, a handle not open for writing is
// a bad descriptor, and a write that takes no byte is short of room.
std::ptrdiff_t readSome(int fd, char* buffer, std::size_t n) {
  DWORD got = 0;
  if (ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), buffer,
               static_cast<DWORD>(n < INT_MAX ? n : INT_MAX), &got, nullptr)) {
    return got;
  }
  DWORD error = GetLastError();
  if (error == ERROR_BROKEN_PIPE) return 0;
  errno = errnoOf(error);
  return -1;
}

std::ptrdiff_t writeSome(int fd, const char* bytes, std::size_t n) {
  DWORD put = 0;
  if (WriteFile(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), bytes,
                static_cast<DWORD>(n < INT_MAX ? n : INT_MAX), &put, nullptr)) {
    if (put > 0 || n == 0) return put;
    errno = ENOSPC;
    return -1;
  }
  DWORD error = GetLastError();
  errno = error == ERROR_ACCESS_DENIED ? EBADF : errnoOf(error);
  return -1;
}

namespace {

// The file or directory at name, opened for asking about it only, or
// INVALID_HANDLE_VALUE.
HANDLE openToAsk(const std::wstring& name) {
  return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The file's identity within its volume.
std::uint64_t fileIndex(const BY_HANDLE_FILE_INFORMATION& about) {
  return (std::uint64_t{about.nFileIndexHigh} << 32) | about.nFileIndexLow;
}

}  // namespace

// A device (NUL, CON) or a pipe is no regular file, and has no identity.
// Windows files have no permission bits but the read-only attribute.
int fileFacts(const char* path, FileFacts* facts) {
  std::wstring name;
  if (!wideName(path, &name)) return EILSEQ;
  HANDLE file = openToAsk(name);
  if (file == INVALID_HANDLE_VALUE) return errnoOf(GetLastError());
  BY_HANDLE_FILE_INFORMATION about;
  if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &about)) {
    const bool readOnly = (about.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    facts->regular = (about.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    facts->mode = readOnly ? 0444 : 0666;
    facts->writeRefused = readOnly ? EACCES : 0;
    facts->links = about.nNumberOfLinks;
    facts->device = about.dwVolumeSerialNumber;
    facts->inode = fileIndex(about);
  }
  CloseHandle(file);
  return 0;
}

int standardStreamOf(const FileFacts& facts) {
  if (facts.device == 0 && facts.inode == 0) return -1;
  for (int fd = 1; fd <= 2; ++fd) {
    BY_HANDLE_FILE_INFORMATION about;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    // A write of no bytes fails on a handle not open for writing.
    DWORD written = 0;
    if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &about) &&
        about.dwVolumeSerialNumber == facts.device && fileIndex(about) == facts.inode &&
        WriteFile(handle, "", 0, &written, nullptr)) {
      return fd;
    }
  }
  return -1;
}

int resolveLinks(const char* path, std::string* resolved) {
  *resolved = path;
  std::wstring name;
  if (!wideName(path, &name)) return EILSEQ;
  DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return 0;
  }
  // A link to an existing file: the path the system opens through it, as
  // long as the system's paths may be.
  HANDLE file = openToAsk(name);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::wstring final(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()),
                                      FILE_NAME_NORMALIZED);
  if (n >= final.size()) {  // the size it needs, its NUL included
    final.resize(n);
    n = GetFinalPathNameByHandleW(file, final.data(), n, FILE_NAME_NORMALIZED);
  }
  CloseHandle(file);
  if (n > 0 && n < final.size()) *resolved = utf8(std::wstring_view(final.data(), n));
  return 0;
}

bool randomBytes(unsigned char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    unsigned random = 0;
    if (rand_s(&random) != 0) {
      errno = EIO;
      return false;
    }
    bytes[i] = static_cast<unsigned char>(random);
  }
  return true;
}

int openNewFileDirectory(const std::string& dir) {
  removeNewFile();
  return wideName(dir, &newFileDirectory) ? 0 : EILSEQ;
}

// Windows makes no file without a name.
int createUnnamedFile(bool) {
  errno = EOPNOTSUPP;
  return -1;
}

// Windows files have no permission bits to keep private. Opened so that the
// control handler may delete it while it is open.
int createNamedFile(const std::string& name, bool) {
  std::wstring path;
  if (!wideName(name, &path)) {
    errno = EILSEQ;
    return -1;
  }
  path.insert(0, newFileDirectory);
  // Held from before the file is there until its name is kept: an event
  // meanwhile waits, and then finds the name to remove.
  AcquireSRWLockExclusive(&newFileLock);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  const DWORD error = GetLastError();
  if (file != INVALID_HANDLE_VALUE) newFileName = std::move(path);
  ReleaseSRWLockExclusive(&newFileLock);
  if (file == INVALID_HANDLE_VALUE) {
    errno = errnoOf(error);
    return -1;
  }
  int fd = descriptorOf(file, _O_WRONLY);
  if (fd < 0) removeNewFile();
  return fd;
}

int nameNewFile(int, const std::string&) { return EOPNOTSUPP; }

// Windows files have no owner or permission bits that tjoin could keep.
int keepOwner(int, const FileFacts&) { return 0; }
int keepMode(int, const FileFacts&) { return 0; }

int renameNewFile(const std::string& target) {
  // Made before the lock is taken: a failed allocation must not leave it held.
  std::wstring to;
  if (!wideName(target, &to)) return EILSEQ;
  to.insert(0, newFileDirectory);
  AcquireSRWLockExclusive(&newFileLock);
  int error = 0;
  if (MoveFileExW(newFileName.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    newFileName.clear();
  } else {
    error = errnoOf(GetLastError());
  }
  ReleaseSRWLockExclusive(&newFileLock);
  return error;
}

void removeNewFile() {
  AcquireSRWLockExclusive(&newFileLock);
  if (!newFileName.empty()) DeleteFileW(newFileName.c_str());
  newFileName.clear();
  ReleaseSRWLockExclusive(&newFileLock);
}

int openOutput(const char* path, bool* created) {
  *created = false;
  std::wstring name;
  if (!wideName(path, &name)) {
    errno = EILSEQ;
    return -1;
  }
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    errno = openError(name);
    return -1;
  }
  // A device (NUL, CON) is opened, never made.
  bool made = GetLastError() != ERROR_ALREADY_EXISTS && GetFileType(file) == FILE_TYPE_DISK;
  int fd = descriptorOf(file, _O_WRONLY);
  if (fd < 0 && made) DeleteFileW(name.c_str());
  *created = fd >= 0 && made;
  return fd;
}

void lockFile(int fd) {
  // The whole file, exclusively; the call waits for a lock another process
  // holds. It ends when the handle is closed.
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  OVERLAPPED whole{};
  if (file != INVALID_HANDLE_VALUE)
    LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
}

// Windows has no file-size limit. The room is asked for as the file's
// allocation, which changes neither its size nor its content; emptying the
// file frees it again.
int checkRoom(int fd, std::uint64_t bytes) {
  HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  LARGE_INTEGER size;
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK ||
      !GetFileSizeEx(file, &size) || bytes <= static_cast<std::uint64_t>(size.QuadPart)) {
    return 0;
  }
  FILE_ALLOCATION_INFO allocation;
  allocation.AllocationSize.QuadPart = static_cast<LONGLONG>(bytes);
  if (SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation))
    return 0;
  DWORD error = GetLastError();
  return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC : 0;
}

int emptyFile(int fd) {
  struct _stat64 info;
  if (_fstat64(fd, &info) != 0) return errno;
  if ((info.st_mode & _S_IFMT) != _S_IFREG) return 0;
  return _chsize_s(fd, 0);
}

int closeFile(int fd) { return _close(fd) == 0 ? 0 : errno; }

void removeFile(const char* path) {
  std::wstring name;
  if (wideName(path, &name)) DeleteFileW(name.c_str());
}

// Windows pages are left to fault in as they are written.
void prefaultPages(void*, std::size_t) {}

// Committed pages that the system hands out zero-filled on first touch.
void* mapZeroPages(std::size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void unmapZeroPages(void* pages, std::size_t) { VirtualFree(pages, 0, MEM_RELEASE); }

}  // namespace tjoin
