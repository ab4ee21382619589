#include "support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fdpt::test {

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string temporaryPath() {
  char name[] = "/tmp/fdpt-test-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return name;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& bytes) : path_(temporaryPath()) {
  std::ofstream out(path_, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TemporaryFile::~TemporaryFile() { ::unlink(path_.c_str()); }

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& stdoutPath) {
  TemporaryFile in(input);
  const std::string outPath = stdoutPath.empty() ? temporaryPath() : stdoutPath;
  const std::string errPath = temporaryPath();
  const pid_t child = ::fork();
  if (child == 0) {
    const int inFd = ::open(in.path().c_str(), O_RDONLY);
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_TRUNC);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ProcessResult result;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (stdoutPath.empty()) {
    result.out = readFile(outPath);
    ::unlink(outPath.c_str());
  }
  result.err = readFile(errPath);
  ::unlink(errPath.c_str());
  return result;
}

}  // namespace fdpt::test
