// Memory the system refuses, to a run and to the output file: operator new is
// replaced in this binary, so that large allocations fail on demand on every
// platform, under an emulator too (where an address space limit holds for the
// emulator, not for tjoin).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>
#include <string>

#include "driver/run.h"
#include "input/input_file.h"
#include "output/output_file.h"
#include "store/store.h"
#include "temp_dir.h"

namespace {
// While set, every allocation of this many bytes or more fails.
std::size_t refuseFrom = 0;
}  // namespace

void* operator new(std::size_t bytes) {
  if (refuseFrom != 0 && bytes >= refuseFrom) throw std::bad_alloc();
  if (void* memory = std::malloc(bytes == 0 ? 1 : bytes)) return memory;
  throw std::bad_alloc();
}
// The nothrow form too (std::stable_sort's buffer takes it), so that every
// allocation the replaced deletes free came from malloc, under the sanitizers too.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  if (refuseFrom != 0 && bytes >= refuseFrom) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }

namespace tjoin {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ostringstream bytes;
  bytes << std::ifstream(path, std::ios::binary).rdbuf();
  return bytes.str();
}

TEST(OutOfMemory, ARefusedAllocationFailsTheRunAndLeavesTheOutput) {
  TempDir dir("oom");
  std::ofstream(dir.path() / "in.txt", std::ios::binary)
      << "join(A,B)\n\nA(x t)\n"
      << std::string(2 << 20, 'v') << "\n\nB(x t)\n1\n";
  std::ofstream(dir.path() / "out.txt", std::ios::binary) << "the old file";
  const std::string out = (dir.path() / "out.txt").string();
  struct Case {
    const char* what;
    std::size_t refuseFrom;
    std::string input;
  };
  const Case cases[] = {
      {"the input's text", 1 << 20, (dir.path() / "in.txt").string()},
      // A missing input's error line cannot be built: "tjoin: out of memory"
      // is said without one.
      {"every allocation", 1, (dir.path() / "missing.txt").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetStore();
    refuseFrom = c.refuseFrom;
    int status = run(c.input.c_str(), out.c_str());
    refuseFrom = 0;
    EXPECT_EQ(ExitError, status);
    EXPECT_EQ("the old file", readFile(out));
  }
  resetStore();
}

TEST(OutOfMemory, AnAllocationRefusedWhileWritingLeavesTheOldFileAndNoNewOne) {
  TempDir temp("allocation");
  const fs::path& dir = temp.path();
  // The result's row, a 2 MB cell, is laid out in memory once the input
  // tables have gone to the file.
  std::ofstream(dir / "in.txt", std::ios::binary)
      << "join(A,B)\n\nA(k t, v t)\n1," << std::string(2 << 20, 'v') << "\n\nB(k t)\n1\n";
  std::ofstream(dir / "out.txt", std::ios::binary) << "the old file";
  std::ofstream(dir / "linked.txt", std::ios::binary) << "the old file";
  fs::create_hard_link(dir / "linked.txt", dir / "link.txt");
  resetStore();
  std::string err;
  ASSERT_TRUE(readInputFile((dir / "in.txt").string().c_str(), &err) && foldTables(&err)) << err;
  // Replaced, created, and written in place.
  for (const char* name : {"out.txt", "new.txt", "linked.txt"}) {
    SCOPED_TRACE(name);
    std::string path = (dir / name).string();
    refuseFrom = 1 << 20;
    EXPECT_THROW(writeOutputFile(path.c_str(), &err), std::bad_alloc);
    refuseFrom = 0;
  }
  EXPECT_EQ("the old file", readFile(dir / "out.txt"));
  EXPECT_EQ("the old file", readFile(dir / "linked.txt"));
  EXPECT_EQ(4, std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
  resetStore();
}

}  // namespace
}  // namespace tjoin
