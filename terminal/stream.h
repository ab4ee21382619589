#pragma once
// The screen and keyboard of a run whose output is not a terminal: the screen's text goes out
// as UTF-8 lines in the order it is written, and keys come from the bytes of the input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/keyboard.h"
#include "console/screen.h"
#include "terminal/output_buffer.h"

namespace fdpt {

// Writes what the screen shows as a character stream: each move to the next row is "\n", each
// cell written is its glyph; a typed line appears whole, as it stands when it ends. Output is
// held in a buffer and written on flush, before every key wait, and when the buffer is full.
// A write failure throws OutputClosed (EPIPE) or OutputFailed (terminal/output_buffer.h);
// after one, nothing more is written.
class StreamKeyboard;

class StreamRenderer final : public ScreenListener {
 public:
  StreamRenderer(const Screen& screen, int fd);

  // For a terminal that echoes what is typed itself (terminalEchoesAnswers): a typed line is
  // not written again, nor the line end after it when the line ended by an Enter `keyboard`
  // took, which the terminal has echoed too. A line abandoned by the break key or ended by the
  // input's end has no echoed line end.
  void leaveEchoTo(const StreamKeyboard& keyboard) { echoingKeyboard_ = &keyboard; }
  ~StreamRenderer() override;  // a last flush; its failure is dropped
  StreamRenderer(const StreamRenderer&) = delete;
  StreamRenderer& operator=(const StreamRenderer&) = delete;

  void flush();

  void cellWritten(int row, int column, std::uint8_t code) override;
  void cellsWritten(int row, int column, std::string_view codes) override;
  void nextRow() override;
  void lineEntryStarted() override;
  void lineEntryEnded(CellPosition start, CellPosition end) override;
  void aboutToWaitForKey() override;

 private:
  const Screen& screen_;
  OutputBuffer out_;
  bool inLineEntry_ = false;
  const StreamKeyboard* echoingKeyboard_ = nullptr;
  bool lineEndEchoed_ = false;  // the next line end, unless a cell comes first
  std::uint64_t keysReadAtLineStart_ = 0;
};

// Keys from the bytes of an input stream: "\n" and "\r" are Enter (a "\n" right after "\r" is
// dropped), byte 03 is the break key, every other byte is the key of that character code.
class StreamKeyboard final : public Keyboard {
 public:
  explicit StreamKeyboard(int fd);

  bool keyAvailable() override;
  Key readKey() override;
  bool inputEnded() override;
  void waitForKey() override;
  // Whether the last key read was Enter, and how many keys have been read.
  bool tookEnter() const { return tookEnter_; }
  std::uint64_t keysRead() const { return keysRead_; }

 private:
  bool pending();  // a key in the buffer, once a line feed owed to a carriage return is gone
  bool fill();     // one read(); false when it brought nothing
  bool readable(int timeoutMilliseconds);

  int fd_;
  std::array<std::uint8_t, 4096> buffer_{};
  std::size_t next_ = 0;
  std::size_t size_ = 0;
  bool ended_ = false;
  bool skipLineFeed_ = false;
  bool tookEnter_ = false;
  std::uint64_t keysRead_ = 0;
};

// Whether `in` and `out` are one terminal that echoes each typed line itself (canonical mode
// with echo on), so that a stream run writing the answers too would show them twice.
bool terminalEchoesAnswers(int in, int out);

}  // namespace fdpt
