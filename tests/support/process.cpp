/*
 * Starts programs with fork and exec and gathers their output and how they ended. A one-shot run
 * keeps its streams in temporary files, so the parent only has to wait and no full pipe can block
 * the child. A run left going uses pipes instead: output read while waiting for a text piles up in
 * one string, and finishing it closes its stdin, drains its stdout and only then reaps it. Both
 * kinds share the same exec step, time limit and wait for the end.
 */
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fdpt::test {

namespace {

// Counted afresh by each wait: finishing a run can take this long for its output and as long again
// for its end.
constexpr auto allowed = std::chrono::seconds(20);

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string temporaryPath() {
  // mkstemp replaces the X's in place and creates the file, so the name is taken at once; removing
  // the file is left to the caller.
  char name[] = "/tmp/fdpt-test-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return name;
}

[[noreturn]] void execute(const std::string& program, const std::vector<std::string>& arguments) {
  // These pointers lead into the callers' strings, which stay valid until exec replaces the
  // process. If exec fails, the child leaves with 127, as a shell reports a command it cannot
  // find, and by _exit, so that stdio buffers copied from the test are not flushed twice.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

// Waits for the child's end; one that outlives the time allowed is killed and called hung.
void awaitEnd(pid_t child, ProcessResult& result) {
  const auto deadline = std::chrono::steady_clock::now() + allowed;
  int status = 0;
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      // The kill is followed by a blocking wait, so that no zombie is left and `status` is filled
      // in for the lines below.
      result.hung = true;
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

bool installed(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty entry in PATH, as in "/usr/bin::/bin", means the current folder.
    const std::string file = (folder.empty() ? "." : folder) + "/" + name;
    if (::access(file.c_str(), X_OK) == 0) return true;
  }
  return false;
}

TemporaryFile::TemporaryFile(const std::string& bytes) : path_(temporaryPath()) {
  // The stream closes at the end of this constructor, so the bytes are in the file before a child
  // opens it by path.
  std::ofstream out(path_, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TemporaryFile::~TemporaryFile() { ::unlink(path_.c_str()); }

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const Start& start) {
  TemporaryFile in(start.input);
  const std::string outPath = start.stdoutPath.empty() ? temporaryPath() : start.stdoutPath;
  const std::string errPath = temporaryPath();
  const pid_t child = ::fork();
  if (child == 0) {
    const int inFd = ::open(in.path().c_str(), O_RDONLY);
    // Without O_CREAT the path must already exist, as a temporary file or a device such as
    // /dev/full does.
    const int outFd = ::open(outPath.c_str(), O_WRONLY | O_TRUNC);
    const int errFd = ::open(errPath.c_str(), O_WRONLY | O_TRUNC);
    ::dup2(inFd, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    // The streams now have their own copies; a descriptor that is itself 0, 1 or 2 is a stream and
    // stays open.
    for (int fd : {inFd, outFd, errFd})
      if (fd > 2) ::close(fd);
    for (int fd : start.closedStreams) ::close(fd);
    // With its read end closed, a pipe answers a write with SIGPIPE. The default action is
    // restored afterwards because an ignored signal would stay ignored across exec.
    for (int fd : start.brokenPipes) {
      int ends[2];
      if (::pipe(ends) != 0) ::_exit(126);
      ::close(ends[0]);
      ::dup2(ends[1], fd);
      ::close(ends[1]);
    }
    ::signal(SIGPIPE, SIG_DFL);
    execute(program, arguments);
  }
  ProcessResult result;
  awaitEnd(child, result);
  // A path given by the caller is neither read nor removed, and `out` stays empty.
  if (start.stdoutPath.empty()) {
    result.out = readFile(outPath);
    ::unlink(outPath.c_str());
  }
  result.err = readFile(errPath);
  ::unlink(errPath.c_str());
  return result;
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& stdoutPath) {
  return runProgram(program, arguments, Start{input, stdoutPath, {}, {}});
}

RunningProgram::RunningProgram(const std::string& program, const std::vector<std::string>& arguments) {
  int input[2], output[2];
  if (::pipe(input) != 0 || ::pipe(output) != 0) throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(input[0], 0);
    ::dup2(output[1], 1);
    // The child must not keep the write end of its own stdin, or it would never see the end of
    // input when the parent closes its copy.
    for (int fd : {input[0], input[1], output[0], output[1]}) ::close(fd);
    execute(program, arguments);
  }
  ::close(input[0]);
  ::close(output[1]);
  // Only stdin and stdout are piped; stderr goes where the test's own goes, so `err` stays empty
  // for these runs.
  input_ = input[1];
  output_ = output[0];
}

RunningProgram::~RunningProgram() {
  if (input_ >= 0) ::close(input_);
  if (output_ >= 0) ::close(output_);
  // 0 means still running; any other answer leaves nothing to kill. After finish() the id is -1
  // and this is skipped.
  if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

namespace {

// Appends what the pipe brings until `enough` says so, the pipe ends or the time is up.
template <typename Enough>
bool readUntil(int fd, std::string& out, Enough enough) {
  const auto deadline = std::chrono::steady_clock::now() + allowed;
  // Tested before each read, so a text that has already arrived is found without waiting.
  while (!enough()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
    char chunk[512];
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    // 0 is the end of the pipe, once no process holds its write end any more.
    if (got <= 0) return false;
    out.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

}  // namespace

bool RunningProgram::waitForOutput(std::string_view text) {
  // The search covers all output since the start, so waiting twice for the same text succeeds at
  // once the second time.
  return readUntil(output_, out_, [&] { return out_.find(text) != std::string::npos; });
}

void RunningProgram::send(std::string_view text) {
  // A pipe may take only part of the text, so the rest is offered again; an interrupted write is
  // simply repeated.
  while (!text.empty()) {
    const ssize_t wrote = ::write(input_, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw std::runtime_error("cannot write to the run's stdin");
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

ProcessResult RunningProgram::finish() {
  ::close(input_);
  input_ = -1;
  // Never satisfied, so it reads to the end of the output or the time limit. Waiting for the child
  // first could leave it stuck on a full pipe.
  readUntil(output_, out_, [] { return false; });
  ProcessResult result;
  awaitEnd(pid_, result);
  // Already reaped: the system may give the id to another process, which the destructor must not
  // kill.
  pid_ = -1;
  result.out = out_;
  return result;
}

}  // namespace fdpt::test
