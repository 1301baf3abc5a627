// Runs a command and prints its peak resident memory in KiB and its exit
// status: "KIB STATUS". The benchmark cannot take the figure from its own
// children: a child forked from the Python process counts the parent's
// pages it held before exec, tens of megabytes with the benchmark's lists
// loaded. Started from this small program, the command's figure is its own.
//   peak_memory COMMAND [ARGUMENT...]
// The command's output is discarded; its status is 128 + the signal when a
// signal ended it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: peak_memory COMMAND [ARGUMENT...]\n", stderr);
    return 2;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, argv[1], &actions, nullptr, argv + 1, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "peak_memory: cannot run %s\n", argv[1]);
    return 2;
  }
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) {
    std::perror("peak_memory: wait4");
    return 2;
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%ld %d\n", usage.ru_maxrss, code);
  return 0;
}
