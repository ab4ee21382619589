#pragma once
// Runs the built program as a user would, with stdin from a string, and collects what it says.
#include <string>
#include <vector>

namespace fdpt::test {

struct ProcessResult {
  int exitStatus = -1;  // -1 when it died of a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// `arguments` excludes the program name. stdout goes to `stdoutPath` when given (e.g. /dev/full).
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const std::string& stdoutPath = "");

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
