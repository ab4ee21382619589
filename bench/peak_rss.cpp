// peak_rss STDIN PROGRAM [ARGUMENTS...]: runs the program with STDIN as its input and its output
// on /dev/null, then prints the peak resident memory of that process in KiB.
// Linked statically and kept free of the C++ library, so that the little this process holds
// when it forks (which the child's figure includes until its exec) stays well below the
// program's own figure.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: peak_rss STDIN PROGRAM [ARGUMENTS...]\n", stderr);
    return 2;
  }
  const pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    const int input = ::open(argv[1], O_RDONLY);
    const int sink = ::open("/dev/null", O_WRONLY);
    if (input < 0 || sink < 0) ::_exit(127);
    ::dup2(input, STDIN_FILENO);
    ::dup2(sink, STDOUT_FILENO);
    ::dup2(sink, STDERR_FILENO);
    ::execv(argv[2], argv + 2);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return 1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "peak_rss: %s did not end with status 0\n", argv[2]);
    return 1;
  }
  std::printf("%ld\n", usage.ru_maxrss);
  return 0;
}
