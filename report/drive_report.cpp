/*
 * Turns the dumped bytes into a worded report, one block per table row. For each row reportDrives
 * has descriptorOfRow decode the stored cells, has printBlock write them out with the size from
 * capacityOf, and then waits for Enter. Nothing here reads memory again, so the report agrees with
 * the dump. The layout decides the type numbering, the capacity formula and which of the
 * layout-specific fields are shown.
 */
#include "report/drive_report.h"

#include "console/field.h"
#include "console/output.h"

namespace fdpt {

namespace {

// A byte as it is; a word as low byte + 256 * high byte in 16-bit arithmetic, read as a signed
// word (FFFF reports as -1).
Single field(const DumpedEntries& table, int row, EntryField field) {
  const auto& cells = table.cells[static_cast<std::size_t>(row)];
  if (!field.word) return fromInt16(cells[field.offset]);
  const auto low = static_cast<std::uint16_t>(cells[field.offset]);
  const auto high = static_cast<std::uint16_t>(cells[field.offset + 1]);
  // Bytes 32h and 01h give 50 + 256 = 306; the cast to 16 bits keeps the pattern before it is read
  // as signed.
  return fromInt16(static_cast<std::int16_t>(static_cast<std::uint16_t>(low + 256u * high)));
}

// label, the number, " (" and its hexadecimal digits; the caller closes the parenthesis.
void printValueWithHex(Console& console, std::string_view label, Single value) {
  printString(console, label);
  printNumber(console, value);
  printString(console, " (");
  printString(console, hexString(value));
}

void printHexLine(Console& console, std::string_view label, Single value) {
  beginPrint(console);
  printValueWithHex(console, label, value);
  printString(console, ")");
  lineEnd(console);
}

void printNumberLine(Console& console, std::string_view label, Single value) {
  beginPrint(console);
  printString(console, label);
  printNumber(console, value);
  lineEnd(console);
}

void printBlock(Console& console, EntryLayout layout, int row, const DriveDescriptor& drive) {
  const bool at = layout == EntryLayout::at;
  beginPrint(console);
  tabTo(console, at ? 5 : 10);
  printString(console, "DRIVE TYPE ");
  // AT types count from 1, so row 0 is type 1; XT types count from 0.
  printInteger(console, static_cast<std::int16_t>(at ? row + 1 : row));
  printString(console, " FORMATS TO ");
  setFieldFormat(console, at ? "#####,###,###" : "###,###,###");
  printNumber(console, capacityOf(layout, drive));
  beginPrint(console);
  printString(console, " BYTES");
  lineEnd(console);

  beginPrint(console);
  printNumber(console, drive.cylinders);
  printString(console, " CYLINDERS ");
  printNumber(console, drive.heads);
  printString(console, " HEADS ");
  lineEnd(console);

  if (at) {
    beginPrint(console);
    printString(console, "LANDING ZONE AT ");
    printNumber(console, drive.landingZone);
    printString(console, " SECTORS PER TRACK IS ");
    printNumber(console, drive.sectorsPerTrack);
    lineEnd(console);
  } else {
    printNumberLine(console, "REDUCED WRITE CURRENT AT ", drive.reducedWriteCurrentCylinder);
  }
  printNumberLine(console, "WRITE PRECOMPENSATION IS AT CYL ", drive.writePrecompensationCylinder);

  beginPrint(console);
  printValueWithHex(console, "ECC=", drive.ecc);
  // The label starts with the parenthesis that closes the ECC value, because printValueWithHex
  // leaves it open.
  printValueWithHex(console, ") CONTROL BYTE=", drive.controlByte);
  printString(console, ")");
  lineEnd(console);
  printHexLine(console, "STANDARD TIME OUT=", drive.standardTimeOut);
  printHexLine(console, "TIME OUT FOR FORMAT=", drive.formatTimeOut);
  printHexLine(console, "TIME OUT FOR CHECK DRIVE=", drive.checkDriveTimeOut);
}

}  // namespace

// Decodes the fields of both layouts whatever the machine; printBlock shows only those that belong
// to the chosen one. The row must already have been filled by dumpTable, as unfilled cells read as
// zero.
DriveDescriptor descriptorOfRow(const DumpedEntries& table, int row) {
  using namespace entryField;
  DriveDescriptor drive;
  drive.cylinders = field(table, row, cylinders);
  drive.heads = field(table, row, heads);
  drive.reducedWriteCurrentCylinder = field(table, row, reducedWriteCurrent);
  drive.writePrecompensationCylinder = field(table, row, writePrecompensation);
  drive.ecc = field(table, row, eccBurst);
  drive.controlByte = field(table, row, control);
  drive.standardTimeOut = field(table, row, standardTimeout);
  drive.formatTimeOut = field(table, row, formatTimeout);
  drive.checkDriveTimeOut = field(table, row, checkTimeout);
  drive.landingZone = field(table, row, landingZone);
  drive.sectorsPerTrack = field(table, row, sectorsPerTrack);
  return drive;
}

Single capacityOf(EntryLayout layout, const DriveDescriptor& drive) {
  // One cylinder is left out of the capacity in both layouts.
  const Single cylindersLessOne = add(drive.cylinders, fromInt16(-1));
  // The factor 8704 equals 17 * 512, so the entry's sector count is not consulted. With 306
  // cylinders and 4 heads: 4 * 305 * 8704 = 10618880.
  if (layout == EntryLayout::xt) return multiply(multiply(drive.heads, cylindersLessOne), fromInt16(8704));
  // Multiplies by 2^9 = 512: 17 sectors give 8704 bytes.
  const Single bytesPerTrack = scaleByPowerOfTwo(drive.sectorsPerTrack, 9);
  // With 17 sectors, 4 heads and 615 cylinders: 8704 * 4 * 614 = 21377024. A Single holds 24
  // significant bits, so a different order of products could round large results differently.
  return multiply(multiply(bytesPerTrack, drive.heads), cylindersLessOne);
}

void reportDrives(Console& console, EntryLayout layout, std::int16_t lastRow, const DumpedEntries& table) {
  // lastRow is included, so 13 prints 14 blocks; a negative value prints none.
  for (int row = 0; row <= lastRow; ++row) {
    printBlock(console, layout, row, descriptorOfRow(table, row));
    // The pause follows each block, the last one too.
    pauseForEnter(console);
    beginPrint(console);
    lineEnd(console);
  }
}

}  // namespace fdpt
