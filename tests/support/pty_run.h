#pragma once
// A program on a pseudo-terminal of its own, as its controlling terminal and its standard
// streams: the test holds the other side, types into it and reads what the program writes.
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace fdpt::test {

// How the program is started on the terminal.
struct PtyStart {
  std::vector<std::string> arguments;
  // As a shell starts a job: in a process group of its own, the terminal's foreground, under a
  // session leader that waits for its end. Its group is not orphaned, so that it can stop; and
  // since that leader takes nothing back while it is stopped, what is typed meanwhile waits on
  // the terminal for the program. Otherwise the program is the session's command itself.
  bool asJob = false;
  // The sanitizer's leak check at exit stops the process with ptrace, which a storm of
  // continues can keep from ever finishing; leaks are the other tests' business.
  bool withoutLeakCheck = false;
};

bool sameModes(const termios& a, const termios& b);

class PtyRun {
 public:
  // A terminal of 80 columns and 25 rows, nothing started on it yet.
  PtyRun();
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  bool ok() const { return master_ >= 0 && slave_ >= 0; }
  // The test's own descriptor of the terminal's side, for its modes and what waits on it.
  int slave() const { return slave_; }

  void start(const std::string& program, const PtyStart& how);
  // The program's process (the job itself, when started as one).
  pid_t pid() const { return program_; }

  // Reads what the program writes until `done` holds or the time is up.
  bool readUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));
  // Reads what the program wrote and the test has not read yet.
  void drain();
  void type(const std::string& bytes);
  // True once the program (its session leader, for a job) has ended; it is left unreaped, so
  // that its process id stays its own.
  bool ended() const;
  // Waits for that end: the wait status (for a job, its exit status, or 128 and its signal).
  int reap();
  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  pid_t child_ = 0;
  pid_t program_ = 0;
  std::string output_;
};

}  // namespace fdpt::test
