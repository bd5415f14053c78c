// Runs one command and prints its wall time in microseconds, its peak
// resident memory in KB, its exit status and its CPU time (user and system)
// in microseconds, the last three taken from wait4():
// "wall_us maxrss_kb status cpu_us".
// The command's standard output goes to /dev/null.
//
//   tjoin_measure <command> [args...]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: tjoin_measure <command> [args...]\n", stderr);
    return 2;
  }
  auto start = std::chrono::steady_clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  auto wall = std::chrono::steady_clock::now() - start;
  long micros =
      static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(wall).count());
  auto us = [](const timeval& t) { return static_cast<long>(t.tv_sec) * 1000000 + t.tv_usec; };
  std::printf("%ld %ld %d %ld\n", micros, usage.ru_maxrss,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128,
              us(usage.ru_utime) + us(usage.ru_stime));
  return 0;
}
