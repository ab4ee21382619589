#pragma once
// A real terminal for tests: a private tmux server running one command in a pane of a chosen
// size. Keys go in through send-keys; what the terminal shows comes back through capture-pane
// and tmux's view of the cursor and modes. Nothing here sleeps for a fixed time: a test polls
// with waitUntil and a deadline.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fdpt::test {

bool tmuxInstalled();

// `text` as one word for /bin/sh.
std::string shellQuoted(const std::string& text);
std::vector<std::string> linesOf(const std::string& text);
std::optional<std::string> readTextFile(const std::filesystem::path& path);

// The state of process `pid` as /proc shows it ('R', 'S', 'T' for stopped, 'Z'...); 0 when it is
// gone.
char processState(pid_t pid);
// True once process `pid` has ended: it is gone, or dead and not yet reaped by its parent.
bool hasEnded(pid_t pid);

// Polls `condition` until it holds or `limit` has passed; true when it held. The limit only
// bounds a failure: a loaded machine (a parallel ctest on two cores) may take seconds for what
// takes milliseconds alone.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(30));

// The terminal's cursor, rows and columns counted from 1.
struct PaneCursor {
  int row = 0;
  int column = 0;
  bool visible = false;
  bool operator==(const PaneCursor&) const = default;
};

// One tmux server on a socket of its own in a fresh state directory, so that tests may run in
// parallel. The destructor ends the server and removes the directory.
class TmuxSession {
 public:
  TmuxSession();
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Where the commands of a test leave files (pid, exit status, modes).
  const std::filesystem::path& stateDir() const { return stateDir_; }
  std::string statePath(const std::string& name) const { return (stateDir_ / name).string(); }

  // Runs tmux with these arguments on this server; its stdout.
  std::string tmux(const std::string& arguments);
  // A detached pane of that size running `command` through /bin/sh, without a status line.
  void start(int columns, int rows, const std::string& command);
  // Key names as send-keys takes them ("A B Enter", "C-c").
  void sendKeys(const std::string& keys);
  // Text sent literally, UTF-8 included.
  void sendText(const std::string& text);
  void resize(int columns, int rows);

  // The pane's rows as text, trailing blanks dropped, one entry per row of the pane.
  std::vector<std::string> capture();
  // A tmux format expanded for the pane ("#{cursor_flag}").
  std::string display(const std::string& format);
  PaneCursor cursor();
  int cursorRow() { return cursor().row; }
  // The first row (from 1) that is exactly `text`; 0 when none is.
  int findRow(const std::string& text);
  bool rowIs(int row, const std::string& text);
  // True when some row holds `text`.
  bool shows(const std::string& text);

  // Shell commands that leave what they find in the state directory.
  std::string recordModes(const std::string& file) const;       // stty -a
  std::string recordExitStatus(const std::string& file) const;  // $? of the last command
  // Runs `command` (a shell command line) with its process id written to `pidFile` first.
  std::string recordPidAndExec(const std::string& pidFile, const std::string& command) const;

  // The status written by recordExitStatus, once the whole line is there.
  std::optional<std::string> exitStatus(const std::string& file = "exit") const;
  // The modes written by recordModes without their first line (speed and size, which a resize
  // changes); empty when the file is missing.
  std::string modes(const std::string& file) const;
  // The process id written by recordPidAndExec; 0 while there is none.
  pid_t pid(const std::string& file = "pid") const;

 private:
  std::string socket_;
  std::filesystem::path stateDir_;
  bool started_ = false;
};

}  // namespace fdpt::test
