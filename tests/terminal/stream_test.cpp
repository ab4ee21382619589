/*
 * Checks stream mode in both directions: StreamRenderer turns screen changes into plain UTF-8
 * text, and StreamKeyboard turns bytes into keys. Most renderer tests act on a console whose
 * screen reports to the renderer, then compare the exact bytes that come out of a pipe. Output
 * stays buffered until a flush or a key wait, so tests must cause one of these before they read.
 * Keyboard tests put bytes into a pipe and close its write end where the input is to end.
 */
#include "terminal/stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "console/lifecycle.h"
#include "console/line_entry.h"
#include "console/output.h"
#include "console/screen.h"
#include "support/scripted_keyboard.h"
#include "terminal/cp437.h"
#include "terminal/output_buffer.h"

namespace fdpt {
namespace {

// Owns both ends of a pipe. A closed end becomes -1, so a test may close one early and the
// destructor does not close it again.
struct Pipe {
  int readEnd = -1;
  int writeEnd = -1;
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    readEnd = fds[0];
    writeEnd = fds[1];
    ::fcntl(readEnd, F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  void closeRead() {
    if (readEnd >= 0) ::close(readEnd);
    readEnd = -1;
  }
  void closeWrite() {
    if (writeEnd >= 0) ::close(writeEnd);
    writeEnd = -1;
  }
  std::string drain() const {
    std::string text;
    char chunk[4096];
    ssize_t got;
    // The read end does not block, so an empty pipe stops the loop even while the write end is
    // open.
    while ((got = ::read(readEnd, chunk, sizeof chunk)) > 0)
      text.append(chunk, static_cast<std::size_t>(got));
    return text;
  }
  void send(std::string_view bytes) const {
    // The write end does block and nobody reads meanwhile, so the bytes must fit in the pipe's
    // buffer.
    ASSERT_EQ(::write(writeEnd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
};

// A console whose screen is rendered into a pipe, as a run with its output in a pipe.
class RendererTest : public ::testing::Test {
 protected:
  // The order matters: the renderer is built from the pipe and the screen, and is destroyed before
  // them, while its descriptor is still open for a last flush.
  Pipe pipe;
  Console console;
  Screen& screen = console.screen;
  StreamRenderer renderer{screen, pipe.writeEnd};
  test::ScriptedKeyboard keys;

  RendererTest() {
    screen.listener = &renderer;
    console.keyboard = &keys;
  }

  // Gives only what was written since the last call, because drain empties the pipe.
  std::string output() {
    renderer.flush();
    return pipe.drain();
  }
};

TEST_F(RendererTest, WrapAfterTheLastColumnIsANewline) {
  for (int mode : {3, 1}) {
    setVideoMode(screen, mode);
    const auto width = static_cast<std::size_t>(screen.lineWidth);
    // At width 80 this is 85 characters: 80 fill the row, the wrap gives a newline, and 5 follow
    // on the next row.
    putText(console, std::string(width + 5, 'X'));
    lineEnd(console);
    // A line of exactly the width, then a line end: the row after it stays empty.
    putText(console, std::string(width, 'Y'));
    lineEnd(console);
    // Of the two newlines after the Ys, the first is the wrap and the second the line end.
    EXPECT_EQ(output(), std::string(width, 'X') + "\nXXXXX\n" + std::string(width, 'Y') + "\n\n") << mode;
  }
}

TEST_F(RendererTest, CellsAreWrittenAsTheirGlyphs) {
  int column = 1;
  // 0x0D and 0x1B are cell codes here, not controls: they come out as a note and an arrow, and
  // 0x00 as a blank.
  for (int code : {0x01, 0x7F, 0xB0, 0xFF, 0x41, 0x00, 0x0D, 0x1B})
    putCell(screen, 1, column++, static_cast<std::uint8_t>(code));
  EXPECT_EQ(output(), "\u263A\u2302\u2591\u00A0A \u266A\u2190");
}

// A row's cells written at once go out as the same glyphs, ASCII stretches and all.
TEST_F(RendererTest, CellsWrittenAtOnceAreWrittenAsTheirGlyphs) {
  // The length of 13 is given because the text holds a zero byte, which would otherwise end it.
  // The literal is split so that a hex escape does not take the letters after it as digits.
  putCells(screen, 1, 1,
           std::string("\x01"
                       "AB\x7F\xB0"
                       "CD\xFF\x00\x1B"
                       "E~ ",
                       13));
  putCells(screen, 2, 1, "");
  // Going from row 1 to row 2 by position writes no newline; only wraps and line ends do.
  putCells(screen, 2, 1, "plain");
  EXPECT_EQ(output(),
            "\u263A"
            "AB\u2302\u2591"
            "CD\u00A0 \u2190"
            "E~ plain");
}

TEST_F(RendererTest, BlanksAreKeptAndNothingIsPaddedOrDrawnForScreenChanges) {
  putText(console, "  A  B  ");
  lineEnd(console);
  clearScreen(screen);
  beep(screen);
  playTone(screen, 1000, 1);
  setCursorShape(screen, 4, 7, true);
  setCursor(screen, 5, 10);
  setVideoMode(screen, 3);
  putText(console, "C");
  EXPECT_EQ(output(), "  A  B  \nC");
}

TEST_F(RendererTest, OutputWaitsInTheBufferUntilAKeyWait) {
  putText(console, "PROMPT? ");
  // Reads the pipe directly, as output() would flush and hide whether the text was held back.
  EXPECT_EQ(pipe.drain(), "");
  renderer.aboutToWaitForKey();
  EXPECT_EQ(pipe.drain(), "PROMPT? ");
}

TEST_F(RendererTest, TypedLineIsWrittenAsItStandsWhenItEnds) {
  putText(console, "P? ");
  // The prompt fills columns 1 to 3, so the typed line starts at {1, 4}.
  const CellPosition start{screen.cursorRow, screen.cursorColumn};
  renderer.lineEntryStarted();
  // What line entry echoes and erases while the line is edited is not written...
  putText(console, "ABC");
  setCursor(screen, 1, 5);
  putText(console, "X");
  putCell(screen, 1, 7, 'Y');
  putText(console, "Z");
  renderer.aboutToWaitForKey();
  EXPECT_EQ(pipe.drain(), "P? ");
  // ...only the cells of the line as they stand at its end.
  renderer.lineEntryEnded(start, {1, 8});
  lineEnd(console);
  EXPECT_EQ(output(), "AXZY\n");
}

TEST_F(RendererTest, TypedLineSpanningRowsHasANewlineWhereItPassesToTheNextRow) {
  struct Case {
    int mode;
    CellPosition start, end;
    std::string expected;
  };
  // In the first case, at width 40, columns 38 to 40 hold abc and columns 1 to 3 of the next row
  // hold def, so the end is {2, 4}, one past the last character.
  const Case cases[] = {
      {1, {1, 38}, {2, 4}, "abc\ndef"},
      {1, {1, 38}, {2, 1}, "abc\n"},  // filled up to the last column: the wrap is written
      {1, {1, 38}, {1, 38}, ""},
      {3, {3, 79}, {5, 2}, "ab\n" + std::string(80, 'c') + "\nd"},
  };
  for (const Case& c : cases) {
    setVideoMode(screen, c.mode);
    // From here on the putCell calls below change only the screen; the text comes out when the
    // entry ends.
    renderer.lineEntryStarted();
    // The screen shows, from the start cell on, every character of the expected text.
    CellPosition at = c.start;
    for (char ch : c.expected) {
      // A newline takes no cell: the step past the last column already moves to the next row.
      if (ch == '\n') continue;
      putCell(screen, at.row, at.column, static_cast<std::uint8_t>(ch));
      if (++at.column > screen.lineWidth) at = {at.row + 1, 1};
    }
    putCell(screen, at.row, at.column, '#');  // the cell at the end is not the line's
    renderer.lineEntryEnded(c.start, c.end);
    EXPECT_EQ(output(), c.expected) << c.mode << " " << c.end.row << "," << c.end.column;
  }
}

TEST_F(RendererTest, PrintedLinesWrapAndEndAsOnTheScreen) {
  setVideoMode(screen, 1);
  printString(console, std::string(100, 'S'));
  lineEnd(console);
  printString(console, "");
  lineEnd(console);
  printString(console, std::string(36, 'A'));
  // " 306 " takes 5 columns and only 4 are left after 36 of 40, so the newline comes before the
  // number.
  printNumber(console, fromInt16(306));  // moved whole to the next row
  lineEnd(console);
  EXPECT_EQ(output(), std::string(40, 'S') + "\n" + std::string(40, 'S') + "\n" + std::string(20, 'S') +
                          "\n\n" + std::string(36, 'A') + "\n 306 \n");
}

TEST_F(RendererTest, TextThatScrollsOffTheScreenIsAllWritten) {
  std::string expected;
  // Thirty lines are more than the screen holds, so the first ones are gone from it by the time of
  // the flush.
  for (int line = 1; line <= 30; ++line) {
    printString(console, "LINE " + std::to_string(line));
    lineEnd(console);
    expected += "LINE " + std::to_string(line) + "\n";
  }
  EXPECT_EQ(output(), expected);
}

// Each typed line after the prompt "P? ", then the line end that prompted input writes.
std::string enterLine(Console& console) {
  putText(console, "P? ");
  std::string line = readLine(console);
  // Not reached when readLine throws on a break.
  lineEnd(console);
  return line;
}

TEST_F(RendererTest, EditedLineIsWrittenAsItStandsAtEnter) {
  using namespace keys;
  // Two steps left put the cursor on B, which X overwrites.
  keys.type("ABC").press(left).press(left).type("X").press(enter);
  // Esc empties the line, so only XY is left.
  keys.type("ABC").press(esc).type("XY").press(enter);
  // With insert on, YZ goes in before B instead of over BC.
  keys.type("ABC").press(left).press(left).press(ins).type("YZ").press(enter);
  // The cursor is on C, and Ctrl+End erases from there to the end.
  keys.type("ABCD").press(left).press(left).press(ctrlEnd).press(enter);
  EXPECT_EQ(enterLine(console), "AXC");
  EXPECT_EQ(enterLine(console), "XY");
  EXPECT_EQ(enterLine(console), "AYZBC");
  EXPECT_EQ(enterLine(console), "AB");
  EXPECT_EQ(output(), "P? AXC\nP? XY\nP? AYZBC\nP? AB\n");
}

TEST_F(RendererTest, TypedLineOverTwoRows) {
  using namespace keys;
  setVideoMode(screen, 1);
  // The prompt and 37 letters fill the 40 columns, so bcd stands on the second row after the
  // backspace removes X.
  keys.type(std::string(37, 'a') + "bcdX").press(backspace);
  // Three steps reach the start of the second row and the fourth goes back to the first. The line
  // must still be written up to its own end, not up to the cursor.
  keys.press(left).press(left).press(left).press(left).press(enter);  // Enter on the first row
  EXPECT_EQ(enterLine(console), std::string(37, 'a') + "bcd");
  EXPECT_EQ(output(), "P? " + std::string(37, 'a') + "\nbcd\n");
}

TEST_F(RendererTest, BreakAbandonsTheLineAsItStands) {
  keys.type("AB").press(keys::ctrlC);
  EXPECT_THROW(enterLine(console), ProgramEnded);
  // The newline after AB comes from the handling of the break, as enterLine never gets to its own
  // line end.
  EXPECT_EQ(output(), "P? AB\n*Break*\n");
}

TEST_F(RendererTest, LinesFromAStreamKeyboard) {
  Pipe input;
  // Each \r\n is one Enter, so the second pair gives an empty line. The \x08 erases the 1 before 2
  // is typed.
  input.send(
      "YES\r\n\r\n1\x08"
      "2\r\nLAST");
  input.closeWrite();
  StreamKeyboard keyboard(input.readEnd);
  console.keyboard = &keyboard;
  EXPECT_EQ(enterLine(console), "YES");
  EXPECT_EQ(enterLine(console), "");
  EXPECT_EQ(enterLine(console), "2");
  EXPECT_EQ(enterLine(console), "LAST");  // the end of the input ends the line
  EXPECT_EQ(output(), "P? YES\nP? \nP? 2\nP? LAST\n");
}

TEST(StreamRenderer, LongOutputArrivesWhole) {
  // A file takes any amount without a reader, where a full pipe would block the renderer.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string expected;
  {
    Screen screen;
    StreamRenderer renderer(screen, ::fileno(file));
    for (int line = 0; line < 3000; ++line) {
      for (int column = 1; column <= 80; ++column) {
        // The sum runs through all 256 codes, so glyphs of different byte lengths are mixed
        // throughout the output.
        const auto code = static_cast<std::uint8_t>((line + column) % 256);
        renderer.cellWritten(1, column, code);
        expected += glyphUtf8(code);
      }
      renderer.nextRow();
      expected += '\n';
    }
    renderer.flush();
  }
  // One byte more than expected, so that surplus output shows as a larger size instead of being
  // cut off.
  std::string written(expected.size() + 1, '\0');
  // The renderer wrote through the descriptor, which shares its offset with the stream; reading
  // must start again from the front.
  std::rewind(file);
  written.resize(std::fread(written.data(), 1, written.size(), file));
  std::fclose(file);
  EXPECT_EQ(written.size(), expected.size());
  // Compared as a bool so that a mismatch does not print both long texts.
  EXPECT_TRUE(written == expected);
}

TEST(StreamRenderer, ClosedReaderEndsQuietlyAndNothingMoreIsWritten) {
  struct sigaction ignore {
  }, previous{};
  // With SIGPIPE ignored, a write without a reader returns an error instead of ending the test
  // process.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  Pipe pipe;
  pipe.closeRead();
  Screen screen;
  StreamRenderer renderer(screen, pipe.writeEnd);
  renderer.cellWritten(1, 1, 'A');
  EXPECT_THROW(renderer.aboutToWaitForKey(), OutputClosed);
  // After the failure this cell is dropped, so the flush has nothing to report.
  renderer.cellWritten(1, 2, 'B');
  EXPECT_NO_THROW(renderer.flush());
  ::sigaction(SIGPIPE, &previous, nullptr);
}

TEST(StreamRenderer, OtherWriteErrorsCarryTheirErrno) {
  // Writes to /dev/full fail with ENOSPC.
  const int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Screen screen;
  {
    StreamRenderer renderer(screen, full);
    // Puts a newline in the buffer, so that the flush has something to write.
    renderer.nextRow();
    try {
      renderer.flush();
      ADD_FAILURE() << "no OutputFailed";
    } catch (const OutputFailed& failure) {
      EXPECT_EQ(failure.error, ENOSPC);
    }
    renderer.nextRow();
  }  // the destructor's last flush writes nothing more and does not throw
  ::close(full);
}

// ---- keyboard ----

using keys::enter;
// The cast keeps '\xff' at 255 where char is signed.
constexpr Key plain(char c) { return keys::character(static_cast<std::uint8_t>(c)); }

// Needs an input that ends: while the write end stays open, the loop goes on waiting.
std::vector<Key> keysOf(StreamKeyboard& keyboard) {
  std::vector<Key> keys;
  while (!keyboard.inputEnded()) {
    if (keyboard.keyAvailable())
      keys.push_back(keyboard.readKey());
    else
      keyboard.waitForKey();
  }
  return keys;
}

TEST(StreamKeyboard, BytesBecomeKeys) {
  struct Case {
    std::string bytes;
    std::vector<Key> keys;
  };
  // A \n right after a \r belongs to it; any other \n is an Enter of its own. So "\r\r\n\n" gives
  // three: the first \r, the second with its \n, and the last \n.
  const Case cases[] = {
      {"AB\n", {plain('A'), plain('B'), enter}},
      {"\r\n", {enter}},
      {"\r\r\n\n", {enter, enter, enter}},
      {"\n\r", {enter, enter}},
      {"\rX\n", {enter, plain('X'), enter}},
      {std::string("\x03\x1b\x00\x7f\xff\x0a", 6),
       {keys::ctrlC, plain('\x1b'), plain('\0'), plain('\x7f'), plain('\xff'), enter}},
      {"", {}},
  };
  for (const Case& c : cases) {
    Pipe pipe;
    pipe.send(c.bytes);
    // Bytes already in the pipe can still be read after this; the end of the input comes behind
    // them.
    pipe.closeWrite();
    StreamKeyboard keyboard(pipe.readEnd);
    EXPECT_EQ(keysOf(keyboard), c.keys) << c.bytes;
  }
}

TEST(StreamKeyboard, LineFeedAfterCarriageReturnIsDroppedAcrossReads) {
  Pipe pipe;
  StreamKeyboard keyboard(pipe.readEnd);
  EXPECT_FALSE(keyboard.keyAvailable());
  EXPECT_FALSE(keyboard.inputEnded());
  pipe.send("\r");
  ASSERT_TRUE(keyboard.keyAvailable());
  EXPECT_EQ(keyboard.readKey(), enter);
  EXPECT_FALSE(keyboard.keyAvailable());
  pipe.send("\n");
  // The \r was read earlier, so the keyboard must remember it between reads to drop this \n.
  EXPECT_FALSE(keyboard.keyAvailable());
  // The earlier \r has had its \n, so this one is a new Enter.
  pipe.send("\nA");
  ASSERT_TRUE(keyboard.keyAvailable());
  EXPECT_EQ(keyboard.readKey(), enter);
  ASSERT_TRUE(keyboard.keyAvailable());
  EXPECT_EQ(keyboard.readKey(), plain('A'));
  pipe.send("\r");
  pipe.closeWrite();
  EXPECT_EQ(keysOf(keyboard), std::vector<Key>{enter});
}

TEST(StreamKeyboard, CarriageReturnAtTheEndOfOneReadAndLineFeedAtTheStartOfTheNext) {
  // These and the \r make exactly 4096 bytes, which leaves the \n for the second read.
  std::string bytes(4095, 'a');  // one read takes 4096 bytes
  bytes += "\r\nb";
  Pipe pipe;
  pipe.send(bytes);
  pipe.closeWrite();
  StreamKeyboard keyboard(pipe.readEnd);
  std::vector<Key> expected(4095, plain('a'));
  expected.push_back(enter);
  expected.push_back(plain('b'));
  EXPECT_EQ(keysOf(keyboard), expected);
}

TEST(StreamKeyboard, EndOfInputIsSeenWithoutWaiting) {
  Pipe pipe;
  pipe.send("Q");
  pipe.closeWrite();
  StreamKeyboard keyboard(pipe.readEnd);
  ASSERT_TRUE(keyboard.keyAvailable());
  EXPECT_FALSE(keyboard.inputEnded());  // a key is still waiting
  EXPECT_EQ(keyboard.readKey(), plain('Q'));
  EXPECT_FALSE(keyboard.keyAvailable());
  EXPECT_TRUE(keyboard.inputEnded());
  keyboard.waitForKey();  // returns at once
  EXPECT_TRUE(keyboard.inputEnded());
}

TEST(StreamKeyboard, UnreadableInputCountsAsEnded) {
  // Reading from a write-only descriptor fails, which must count as the end, or a program would
  // wait for keys that cannot come.
  const int output = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(output, 0);
  StreamKeyboard keyboard(output);
  EXPECT_FALSE(keyboard.keyAvailable());
  EXPECT_TRUE(keyboard.inputEnded());
  ::close(output);
}

// A signal handler may set an object of this type, and volatile makes the loop in the test read it
// anew each time.
volatile std::sig_atomic_t alarmSeen = 0;
void onAlarm(int) { alarmSeen = 1; }

TEST(StreamKeyboard, SignalEndsTheWait) {
  struct sigaction handler {
  }, previous{};
  handler.sa_handler = onAlarm;  // no SA_RESTART, as the break key's handler
  ::sigaction(SIGALRM, &handler, &previous);
  Pipe pipe;
  StreamKeyboard keyboard(pipe.readEnd);
  itimerval once{};
  // One alarm after 20 ms; the interval stays zero, so it does not repeat.
  once.it_value.tv_usec = 20000;
  ::setitimer(ITIMER_REAL, &once, nullptr);
  while (!alarmSeen) keyboard.waitForKey();  // an input that stays silent: only the signal ends it
  // The signal ends only the wait: there is no key, and the pipe is still open.
  EXPECT_FALSE(keyboard.keyAvailable());
  EXPECT_FALSE(keyboard.inputEnded());
  ::sigaction(SIGALRM, &previous, nullptr);
}

}  // namespace
}  // namespace fdpt
