// Starts a hostile user makes: files that are no files, standard streams closed or cut off,
// names that would break a message line. Each must end at once, with one line and a status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/process.h"

namespace fdpt {
namespace {

using test::ProcessResult;

ProcessResult fdpt(const std::vector<std::string>& arguments, const test::Start& start = {}) {
  return test::runProgram(FDPT_BINARY, arguments, start);
}

// A named pipe, removed when the object goes away.
class NamedPipe {
 public:
  NamedPipe() : path_("/tmp/fdpt-fifo-" + std::to_string(::getpid())) {
    ::unlink(path_.c_str());
    if (::mkfifo(path_.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path_;
  }
  ~NamedPipe() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Opening a named pipe for reading would wait for a writer that never comes.
TEST(HostileStart, NamedPipeIsRefusedWithoutWaiting) {
  NamedPipe pipe;
  for (const char* option : {"--memory", "--rom"}) {
    const ProcessResult result = fdpt({option, pipe.path()});
    EXPECT_FALSE(result.hung) << option;
    EXPECT_EQ(result.exitStatus, 1) << option;
    EXPECT_EQ(result.out, "") << option;
    EXPECT_EQ(result.err, "fdpt: " + pipe.path() + ": is a named pipe, not a file or a device\n")
        << option;
  }
}

}  // namespace
}  // namespace fdpt
