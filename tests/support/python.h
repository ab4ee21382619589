#pragma once
// python3 for tests that check output with a real parser; they skip when it is not installed.
#include <string>
#include <vector>

#include "support/process.h"

namespace fdpt::test {

bool python3Installed();

// python3 running `script` (a file) with `arguments`, `input` on stdin.
ProcessResult runPython(const std::string& script, const std::vector<std::string>& arguments,
                        const std::string& input);

// The listing checker's answer for `json`: repr() of `expression` (see check_listing_json.py),
// or the checker's complaint after "invalid: ".
std::string queryListing(const std::string& json, const std::string& expression,
                         const std::vector<std::string>& names = {});

}  // namespace fdpt::test
