/*
 * Drives a private tmux server through shell command lines, then reads back what the pane shows
 * and what its commands left in files. Calls to the server go through tmux(), which names this
 * session's socket; start must come first, as the others address the session "run" that it makes.
 * The record functions only build shell text for the pane; exitStatus, modes and pid read the
 * resulting files later, while the pane may still be writing them.
 */
#include "support/tmux_session.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/process.h"

namespace fdpt::test {

namespace fs = std::filesystem;

namespace {

// The command's stdout; its stderr is dropped.
std::string runCommand(const std::string& command) {
  std::string output;
  // A popen that fails gives the same empty string as a command that prints nothing; the exit
  // status is not passed on.
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char chunk[4096];
    std::size_t count;
    while ((count = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, count);
    ::pclose(pipe);
  }
  return output;
}

int numberIn(const std::string& text) {
  // stoi stops at the first character after the number, so "25\n" gives 25; text without a number,
  // or one too large for int, gives 0.
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

bool tmuxInstalled() { return installed("tmux"); }

std::string shellQuoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) {
    // A quote cannot stand inside single quotes in sh, so it closes them, adds an escaped quote
    // and opens them again: it's becomes 'it'\''s'.
    if (c == '\'')
      result += "'\\''";
    else
      result += c;
  }
  return result + "'";
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::optional<std::string> readTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file gives an empty string, not nullopt: inserting no characters sets failbit on
  // text, which str() ignores.
  text << in.rdbuf();
  return text.str();
}

char processState(pid_t pid) {
  const std::optional<std::string> stat = readTextFile("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return 0;
  // The state follows the command's name in parentheses, which may itself hold any character.
  const std::size_t nameEnd = stat->rfind(')');
  // In "42 (a) b) S 1" the last parenthesis ends the name, and the state S is two characters on,
  // after the blank.
  if (nameEnd == std::string::npos || nameEnd + 2 >= stat->size()) return 0;
  return (*stat)[nameEnd + 2];
}

bool hasEnded(pid_t pid) {
  const char state = processState(pid);
  return state == 0 || state == 'Z' || state == 'X';
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(15ms);
  }
  // One more look, as the condition may have come true during the last sleep; a limit of zero
  // still gets this one check.
  return condition();
}

TmuxSession::TmuxSession() {
  char pattern[] = "/tmp/fdpt-tmux-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot make a state directory");
  stateDir_ = pattern;
  // The socket lives in the state directory: no other test, and no user's server, shares it.
  socket_ = (stateDir_ / "socket").string();
}

TmuxSession::~TmuxSession() {
  // The server goes before the directory that holds its socket.
  if (started_) tmux("kill-server");
  std::error_code ignored;
  fs::remove_all(stateDir_, ignored);
}

std::string TmuxSession::tmux(const std::string& arguments) {
  // The pane's commands run through /bin/sh; a tmux the tests themselves run in is left alone.
  return runCommand("env -u TMUX SHELL=/bin/sh tmux -u -S " + shellQuoted(socket_) + " -f /dev/null " +
                    arguments);
}

void TmuxSession::start(int columns, int rows, const std::string& command) {
  // The status line is off before the pane exists, so the command sees its size from the start.
  tmux("start-server \\; set-option -g status off \\; new-session -d -s run -x " + std::to_string(columns) +
       " -y " + std::to_string(rows) + " " + shellQuoted(command));
  // Set whatever tmux answered, so the destructor also ends a server whose session could not be
  // made.
  started_ = true;
}

// The keys stay unquoted so that the shell splits "A B Enter" into three arguments.
void TmuxSession::sendKeys(const std::string& keys) { tmux("send-keys -t run " + keys); }

void TmuxSession::sendText(const std::string& text) { tmux("send-keys -t run -l " + shellQuoted(text)); }

void TmuxSession::resize(int columns, int rows) {
  tmux("resize-window -t run -x " + std::to_string(columns) + " -y " + std::to_string(rows));
}

std::vector<std::string> TmuxSession::capture() {
  std::vector<std::string> rows = linesOf(tmux("capture-pane -p -t run"));
  // Makes the index match the pane's rows, filling with empty ones if needed; without a height
  // from tmux the result is empty.
  rows.resize(static_cast<std::size_t>(numberIn(display("#{pane_height}"))));
  return rows;
}

std::string TmuxSession::display(const std::string& format) {
  std::string text = tmux("display-message -p -t run " + shellQuoted(format));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

PaneCursor TmuxSession::cursor() {
  std::istringstream in(display("#{cursor_y} #{cursor_x} #{cursor_flag}"));
  // tmux counts from 0. An empty answer leaves these values, giving row 0, column 0, hidden: no
  // real cursor's place.
  int row = -1, column = -1, visible = 0;
  in >> row >> column >> visible;
  return PaneCursor{row + 1, column + 1, visible != 0};
}

int TmuxSession::findRow(const std::string& text) {
  const std::vector<std::string> rows = capture();
  for (std::size_t row = 0; row < rows.size(); ++row)
    if (rows[row] == text) return static_cast<int>(row) + 1;
  return 0;
}

bool TmuxSession::rowIs(int row, const std::string& text) {
  const std::vector<std::string> rows = capture();
  // Row 0 wraps to a huge index, so the return tests row >= 1 before using it.
  const auto index = static_cast<std::size_t>(row - 1);
  return row >= 1 && index < rows.size() && rows[index] == text;
}

bool TmuxSession::shows(const std::string& text) {
  for (const std::string& row : capture())
    if (row.find(text) != std::string::npos) return true;
  return false;
}

std::string TmuxSession::recordModes(const std::string& file) const {
  return "stty -a > " + shellQuoted(statePath(file));
}

std::string TmuxSession::recordExitStatus(const std::string& file) const {
  return "echo $? > " + shellQuoted(statePath(file));
}

std::string TmuxSession::recordPidAndExec(const std::string& pidFile, const std::string& command) const {
  // The outer quotes keep $$ for the inner sh, and exec keeps that shell's process id for the
  // command.
  return "sh -c " + shellQuoted("echo $$ > " + shellQuoted(statePath(pidFile)) + "; exec " + command);
}

std::optional<std::string> TmuxSession::exitStatus(const std::string& file) const {
  std::optional<std::string> text = readTextFile(stateDir_ / file);
  // The redirection creates the file empty before echo writes, so the final line end shows that
  // the status is complete.
  if (text && !text->empty() && text->back() == '\n') {
    text->pop_back();
    return text;
  }
  return std::nullopt;
}

std::string TmuxSession::modes(const std::string& file) const {
  const std::string text = readTextFile(stateDir_ / file).value_or("");
  const std::size_t lineEnd = text.find('\n');
  return lineEnd == std::string::npos ? text : text.substr(lineEnd + 1);
}

pid_t TmuxSession::pid(const std::string& file) const {
  const std::optional<std::string> text = readTextFile(stateDir_ / file);
  return text && !text->empty() && text->back() == '\n' ? static_cast<pid_t>(numberIn(*text)) : 0;
}

}  // namespace fdpt::test
