#pragma once
// File names as the program's messages and listings write them.
#include <string>
#include <string_view>

namespace fdpt {

// A file name as a message line shows it: as it is, or, when it holds a control character or
// bytes that are no UTF-8, between single quotes with those written as \n, \t, \r or \xHH
// (and \\, \' for the quoting's own characters), so that the message stays one line and
// shows no terminal sequence.
std::string fileNameInMessage(std::string_view path);

}  // namespace fdpt
