/*
 * Runs Python scripts through env and turns the listing checker's result into one string that a
 * test can compare; the expression and names go in as arguments, the JSON on stdin.
 */
#include "support/python.h"

namespace fdpt::test {

bool python3Installed() { return installed("python3"); }

ProcessResult runPython(const std::string& script, const std::vector<std::string>& arguments,
                        const std::string& input) {
  // env looks python3 up on PATH, so no interpreter path is fixed here.
  std::vector<std::string> all{"python3", script};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runProgram("/usr/bin/env", all, input);
}

std::string queryListing(const std::string& json, const std::string& expression,
                         const std::vector<std::string>& names) {
  std::vector<std::string> arguments{expression};
  arguments.insert(arguments.end(), names.begin(), names.end());
  const ProcessResult result =
      runPython(std::string(FDPT_SOURCE_DIR) + "/tests/support/check_listing_json.py", arguments, json);
  if (result.exitStatus != 0) return "invalid: " + result.err;
  std::string answer = result.out;
  if (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

}  // namespace fdpt::test
