#include "output/output_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "driver/run.h"
#include "input/input_file.h"
#include "platform/platform.h"
#include "store/store.h"
#include "temp_dir.h"

namespace tjoin {
namespace {

TEST(OutputFile, NeverTakesAClosedStandardDescriptor) {
  // With standard error closed (tjoin 2>&-), a file opened for the output
  // would take descriptor 2, and an error message would land in it.
  TempDir dir("closed-stderr");
  std::string in = (dir.path() / "in.txt").string(), out = (dir.path() / "out.txt").string();
  std::ofstream(in, std::ios::binary) << "join(A,B)\n\nA(x t)\n1\n\nB(x t)\n1\n";
  pid_t child = fork();
  if (child == 0) {
    close(2);
    guardStandardStreams();
    resetStore();
    std::string err;
    bool written =
        readInputFile(in.c_str(), &err) && foldTables(&err) && writeOutputFile(out.c_str(), &err);
    // Descriptor 2 is still the stand-in: no file took it and closed it.
    _exit(written && fcntl(2, F_GETFD) != -1 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::ostringstream bytes;
  bytes << std::ifstream(out, std::ios::binary).rdbuf();
  EXPECT_EQ("join(A,B)\n\nA(x t)\n1\n\nB(x t)\n1\n\nresult(x t)\n1\n\n", bytes.str());
}

TEST(OutputFile, TheNewFileTakesNoNameLongerThanADirectoryEntry) {
  // The name is kept for the signal handler, in room for the longest entry.
  TempDir dir("long-name");
  ASSERT_EQ(0, openNewFileDirectory(dir.path().string() + "/"));
  errno = 0;
  EXPECT_EQ(-1, createNamedFile(std::string(NAME_MAX + 1, 'n'), false));
  EXPECT_EQ(ENAMETOOLONG, errno);
  removeNewFile();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
}  // namespace tjoin
#endif
