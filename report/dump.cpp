#include "report/dump.h"

#include "bios/drive_entry.h"
#include "console/output.h"

namespace fdpt {

namespace {
constexpr int entryBytes = static_cast<int>(driveEntrySize);  // a row of the dump: one entry
}  // namespace

void dumpTable(Console& console, SegmentedMemory& memory, std::int16_t dumpOffset, std::int16_t lastRow,
               DumpedEntries& table) {
  for (int row = 0; row <= lastRow; ++row) {
    auto& cells = table.cells[static_cast<std::size_t>(row)];
    for (int column = 0; column < entryBytes; ++column) {
      // Each byte is stored before it is shown, and shown from the stored value.
      const auto offset = static_cast<std::uint16_t>(column + dumpOffset);
      cells[static_cast<std::size_t>(column)] = peekByte(memory, offset);
      beginPrint(console);
      printString(console, hexString(cells[static_cast<std::size_t>(column)]));
      printString(console, " ");
    }
    dumpOffset = static_cast<std::int16_t>(dumpOffset + entryBytes);
    beginPrint(console);
    lineEnd(console);
  }
  selectDefaultSegment(memory);
  pauseForEnter(console);
}

}  // namespace fdpt
