/*
 * Runs the session from the first question to the last empty line. The answers choose the entry
 * layout and the interrupt vector; the pointer read there is normalised and passed to dumpTable,
 * and reportDrives then works from the bytes that the dump stored. Addresses are computed as
 * Single values and converted to 16 bits only where memory is read or selected.
 */
#include "report/dialogue.h"

#include <string>

#include "console/input.h"
#include "console/output.h"
#include "report/drive_report.h"
#include "report/dump.h"

namespace fdpt {

namespace {

Single number(std::int64_t value) { return singleFromInteger(value); }
const Single oneSixteenth = roundToSingle(false, 1, -4);

void printLine(Console& console, std::string_view text) {
  beginPrint(console);
  printString(console, text);
  lineEnd(console);
}

}  // namespace

void selectSegment(SegmentedMemory& memory, Single segment) { selectSegment(memory, toWord(segment)); }

void pauseForEnter(Console& console) {
  std::string ignored = inputString(console, "PRESS ENTER TO CONTINUE");
  (void)ignored;
}

void runDialogue(Console& console, MemorySource& source) {
  SegmentedMemory memory{source};
  Single rowCount = number(4);
  printLine(console, "IF YOU WANT HARDCOPY PRESS CTL PRTSC");

  const std::string answer = inputString(console, "IS THIS AN IBM AT (Y/N)");
  // Any answer that does not compare equal to "Y" selects the XT layout.
  const EntryLayout layout = compareStrings(answer, "Y") == 0 ? EntryLayout::at : EntryLayout::xt;

  // Vectors take four bytes each: 65 * 4 = 260 for interrupt 41h, 70 * 4 = 280 for 46h.
  Single vectorAddress = number(260);
  if (layout == EntryLayout::at) {
    rowCount = number(14);
    const Single driveNumber = inputNumber(console, "DRIVE 0 OR 1");
    // Any number above zero means the second drive.
    vectorAddress = signOf(driveNumber) > 0 ? number(280) : number(260);
  }

  // The far pointer of interrupt 41h or 46h: offset word, then segment word, low bytes first.
  selectSegment(memory, number(0));
  const std::uint8_t b0 = peekByte(memory, toWord(vectorAddress));
  const std::uint8_t b1 = peekByte(memory, toWord(add(vectorAddress, number(1))));
  const std::uint8_t b2 = peekByte(memory, toWord(add(vectorAddress, number(2))));
  const std::uint8_t b3 = peekByte(memory, toWord(add(vectorAddress, number(3))));
  // For bytes 01h and E4h this is 1 + 256 * 228 = 58369.
  Single tableOffset = number(b0 + 256 * b1);
  Single tableSegment = number(b2 + 256 * b3);
  selectDefaultSegment(memory);

  beginPrint(console);
  printString(console, "THE DRIVE DESCRIPTOR TABLE IS AT ");
  printString(console, hexString(tableSegment));
  printString(console, ":");
  printString(console, hexString(tableOffset));
  lineEnd(console);

  if (layout == EntryLayout::at) {
    // Entries are one paragraph each, numbered from 1: step back to entry 1.
    const Single currentDriveType = inputNumber(console, "ENTER # OF CURRENT DRIVE TYPE");
    // For current type 3 the segment moves back by two, since the vector points at entry 3.
    tableSegment = add(subtract(tableSegment, currentDriveType), number(1));
  }

  // Same linear address, offset below 16.
  const Single paragraphs = floorOf(multiply(tableOffset, oneSixteenth));
  // Offset 58369 holds 3648 paragraphs, which leaves 1 and adds 3648 to the segment.
  tableOffset = subtract(tableOffset, scaleByPowerOfTwo(paragraphs, 4));
  tableSegment = add(tableSegment, paragraphs);

  // The offset is now 0 to 15, so it fits a signed word, which 58369 would not.
  const std::int16_t dumpOffset = toInt16(tableOffset);
  selectSegment(memory, tableSegment);
  // An inclusive bound: 4 rows give 3, 14 give 13.
  const std::int16_t lastRow = toInt16(add(rowCount, number(-1)));

  DumpedEntries table;
  dumpTable(console, memory, dumpOffset, lastRow, table);
  reportDrives(console, layout, lastRow, table);
  printLine(console, "");
}

}  // namespace fdpt
