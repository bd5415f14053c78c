/*
 * Sends tjoin's lines either into a string or to a file descriptor. Where LineEnd is longer than
 * one byte, writeLines first rewrites each line feed into the reusable converted buffer. writeAll
 * then loops until every byte is written, because a write may take only part of them. The first
 * error is kept in error, and every later write to that output is skipped.
 */
#include "text/line_output.h"

#include <cerrno>

#include "platform/platform.h"

namespace tjoin {

void writeLines(LineOutput& out, std::string_view lines) {
  if (out.fd < 0) {
    out.text.append(lines);
    return;
  }
  if (out.error != 0) return;
  if (LineEnd.size() != 1) {
    out.converted.clear();
    appendWithLineEnds(out.converted, lines);
    lines = out.converted;
  }
  out.error = writeAll(out.fd, lines);
}

void appendWithLineEnds(std::string& to, std::string_view lines) {
  for (std::size_t feed; (feed = lines.find('\n')) != std::string_view::npos;) {
    to.append(lines.substr(0, feed)).append(LineEnd);
    lines.remove_prefix(feed + 1);
  }
  to.append(lines);
}

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    std::ptrdiff_t n = writeSome(fd, bytes.data(), bytes.size());
    // A write that returns 0 sets no errno, so it is reported as EIO.
    if (n <= 0) return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

namespace {
LineOutput onDescriptor(int fd) {
  LineOutput out;
  out.fd = fd;
  return out;
}
}  // namespace

LineOutput& standardOutput() {
  static LineOutput out = onDescriptor(1);
  return out;
}

LineOutput& standardError() {
  static LineOutput out = onDescriptor(2);
  return out;
}

void print(std::string_view message) { writeLines(standardOutput(), message); }

void printError(std::string_view reason) {
  writeLines(standardError(), std::string("tjoin: ").append(reason).append("\n"));
}

}  // namespace tjoin
