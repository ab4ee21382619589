#pragma once
// Runs the built program as a user would, with stdin from a string, and collects what it says.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace fdpt::test {

struct ProcessResult {
  int exitStatus = -1;  // -1 when it died of a signal
  int signal = 0;
  bool hung = false;  // still running after the time allowed, then killed
  std::string out;
  std::string err;
};

// How the standard streams of a run are set up.
struct Start {
  std::string input;
  std::string stdoutPath;          // stdout to this file (e.g. /dev/full) instead of collected
  std::vector<int> closedStreams;  // of 0, 1 and 2: closed when the program starts
  std::vector<int> brokenPipes;    // of 1 and 2: pipes whose reader has gone away
};

// Whether `name` is an executable file in a folder of PATH, as a shell finds a command. Found
// without running it, since how soon a program answers on a loaded machine says nothing of
// whether it is there.
bool installed(const std::string& name);

// `arguments` excludes the program name. The run starts with SIGPIPE at its default, as from
// a shell. A run that has not ended after 20 s is killed.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const Start& start);
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& stdoutPath = "");

// A run left going, with pipes for stdin and stdout, for a test that looks at the process
// while it waits for input. Killed, if it is still running, when the object goes away.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const std::vector<std::string>& arguments);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Reads stdout until it holds `text`; false when the output ended or 20 s passed first.
  bool waitForOutput(std::string_view text);
  // Writes `text` to the run's stdin.
  void send(std::string_view text);
  // Closes stdin, so that the run ends as at the end of its input, and waits for that end.
  ProcessResult finish();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string out_;
};

// A temporary file holding `bytes`, removed when the object goes away.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& bytes);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace fdpt::test
