/*
 * Writes a Listing as the full text report. listingText sets the order: source, BIOS, layout,
 * notes, drives, then the table or the reason there is none, and last the fit summary. Each drive
 * is a Block of label and value lines, while the table is collected as rows of cells first and
 * aligned afterwards, because a column's width is known only when all rows exist. The layout
 * decides how entry bytes are decoded and which number the first type has, so the same layout is
 * passed to drives and table alike.
 */
#include "listing/text_writer.h"

#include <algorithm>

#include "bios/image_files.h"
#include "bios/rom_scan.h"
#include "text/digits.h"
#include "text/quoting.h"

namespace fdpt {

namespace {

std::string hex2(unsigned value) { return hexDigits(value & 0xFF, 2); }

// noPrecompensation is a marker value, not a cylinder, so it is shown as a word. The XT reduced
// write current cylinder goes through here too.
std::string precompensationText(unsigned cylinder) {
  return cylinder == noPrecompensation ? "none" : std::to_string(cylinder);
}

std::string sourceLine(const ListingSource& source) {
  switch (source.kind) {
    case SourceKind::builtInAt:
      return "the built-in AT";
    case SourceKind::builtInXt:
      return "the built-in XT";
    case SourceKind::memoryImage:
      return "memory image " + fileNameInMessage(source.files.at(0));
    case SourceKind::rom:
      // Tested before the file count, since a set of several pieces would otherwise be described
      // as a two-chip ROM.
      if (source.recoverySet) {
        std::string names;
        for (const std::string& file : source.files)
          names += (names.empty() ? "" : ", ") + fileNameInMessage(file);
        return "recovery set " + names;
      }
      if (source.files.size() > 1)
        return "two-chip ROM " + fileNameInMessage(source.files[0]) + " (even) and " +
               fileNameInMessage(source.files[1]) + " (odd)";
      return "ROM " + fileNameInMessage(source.files.at(0));
  }
  return "";
}

// "06/10/92, model byte FCh (AT), "... BIOS Version 1.10"", what of it is known.
std::string biosLine(const BiosIdentity& bios) {
  std::string text;
  // Puts the comma before a part only when something is already there, so any of date, model and
  // name can be missing without a stray separator.
  const auto part = [&](const std::string& said) { text += (text.empty() ? "" : ", ") + said; };
  if (bios.date) part("dated " + *bios.date);
  if (bios.model) {
    // A model byte without a known name is still shown, just without the parentheses.
    const auto name = modelName(*bios.model);
    part("model byte " + hex2(*bios.model) + "h" + (name ? " (" + std::string(*name) + ")" : ""));
  }
  if (bios.name) part("\"" + *bios.name + "\"");
  return text.empty() ? "no date, model byte or name found" : text;
}

// Label and value lines of a block, the values in one column.
class Block {
 public:
  void line(const std::string& label, const std::string& value) { lines_.push_back({label, value}); }
  // Two passes, as the widest label must be known before the first line is written. With
  // "precompensation" (15 characters) as the widest, "bytes" is followed by 15 + 2 - 5 = 12
  // blanks. The subtraction cannot wrap because width is at least the size of each label.
  std::string text() const {
    std::size_t width = 0;
    for (const auto& [label, value] : lines_) width = std::max(width, label.size());
    std::string out;
    for (const auto& [label, value] : lines_)
      out += "  " + label + std::string(width + 2 - label.size(), ' ') + value + "\n";
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
};

std::string capacityText(std::uint64_t capacity) {
  return commaGrouped(capacity) + " bytes (" + megabytes(capacity) + " MB)";
}

// The bytes are decoded by layout even when the pointer matches no entry of the table, so a drive
// whose parameters lie elsewhere still gets its full block.
std::string driveText(const ListedDrive& drive, EntryLayout layout) {
  std::string text = "Drive " + std::to_string(drive.drive) + ": vector " +
                     hexDigits(static_cast<unsigned>(drive.vector), 2) + "h";
  // A zero pointer means no drive, so whatever was read at address 0 is not decoded as an entry.
  if (drive.pointer == FarAddress{}) return text + " is 0000:0000, no drive\n";
  text += " points at " + farAddressText(drive.pointer) +
          (drive.type ? ", type " + std::to_string(*drive.type) : ", not an entry of the table") + "\n";
  Block block;
  std::string bytes;
  for (std::uint8_t byte : drive.bytes) bytes += (bytes.empty() ? "" : " ") + hex2(byte);
  block.line("bytes", bytes);
  if (layout == EntryLayout::at) {
    const AtDriveEntry at = decodeAtEntry(drive.bytes);
    // A translated entry has two geometries, so both replace the single geometry line. The lines
    // after the branch come from the plain AT decoding in either case.
    if (const auto translated = decodeTranslatedEntry(drive.bytes)) {
      // A failed checksum is reported with the sum found, and both geometries are still printed.
      block.line("translated", translated->checksumOk
                                   ? "yes, checksum holds"
                                   : "yes, but the checksum fails: the 16 bytes add up to " +
                                         hex2(translated->checksum) + "h, not 00h");
      block.line("logical", geometryText(translated->logical.cylinders, translated->logical.heads,
                                         translated->logical.sectorsPerTrack));
      block.line("physical", geometryText(translated->physical.cylinders, translated->physical.heads,
                                          translated->physical.sectorsPerTrack));
    } else {
      block.line("geometry", geometryText(at.cylinders, at.heads, at.sectorsPerTrack));
    }
    block.line("capacity", capacityText(at.capacity));
    block.line("precompensation", precompensationText(at.writePrecompensation));
    block.line("landing zone", std::to_string(at.landingZone));
    block.line("control", hex2(at.control) + "h");
  } else {
    // The XT entry has no sector count of its own, so the geometry uses the fixed
    // xtSectorsPerTrack.
    const XtDriveEntry xt = decodeXtEntry(drive.bytes);
    block.line("geometry", geometryText(xt.cylinders, xt.heads, xtSectorsPerTrack));
    block.line("capacity", capacityText(xt.capacity));
    block.line("reduced write current", precompensationText(xt.reducedWriteCurrent));
    block.line("precompensation", precompensationText(xt.writePrecompensation));
    block.line("ECC burst", std::to_string(xt.eccBurst) + " bits");
    block.line("control", hex2(xt.control) + "h");
    block.line("time-outs", "standard " + std::to_string(xt.standardTimeout) + ", format " +
                                std::to_string(xt.formatTimeout) + ", check drive " +
                                std::to_string(xt.checkTimeout));
  }
  return text + block.text();
}

// Rows of cells, each column as wide as its widest cell; the first column and the numbers
// right-aligned, text cells left-aligned, two blanks between columns.
std::string alignedRows(const std::vector<std::vector<std::string>>& rows) {
  // A row of one or two cells is a type number with a remark. Its remark neither sets nor follows
  // the column width, otherwise "(reserved: 16 zero bytes)" would stretch the cylinders column to
  // 25 characters. Its type number still takes part, so the first column lines up in all rows.
  std::vector<std::size_t> widths;
  for (const auto& row : rows)
    for (std::size_t column = 0; column < row.size(); ++column) {
      // Rows may differ in length, so widths grows when a longer one comes by, such as a row with
      // a fit mark after the header's last column.
      if (widths.size() <= column) widths.push_back(0);
      if (row.size() > 2 || column == 0) widths[column] = std::max(widths[column], row[column].size());
    }
  std::string text;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t column = 0; column < row.size(); ++column) {
      if (column > 0) line += "  ";
      const std::string& cell = row[column];
      const std::size_t width = row.size() > 2 || column == 0 ? widths[column] : cell.size();
      // The minimum keeps the unsigned subtraction from wrapping should a cell be wider than its
      // column.
      line += std::string(width - std::min(width, cell.size()), ' ') + cell;
    }
    text += line + "\n";
  }
  return text;
}

std::string foundText(TableFound found) {
  switch (found) {
    case TableFound::builtIn:
      return "built in";
    case TableFound::given:
      return "given with --table";
    case TableFound::scan:
      return "found by a scan";
  }
  return "";
}

// Whether any entry read in the AT layout has sectors per track. An XT table read so has none:
// that layout leaves byte 14 clear.
bool holdsSectors(const std::vector<DriveEntryBytes>& entries) {
  return std::any_of(entries.begin(), entries.end(),
                     [](const DriveEntryBytes& entry) { return decodeAtEntry(entry).sectorsPerTrack != 0; });
}

// "F000:E401 (file offset E401h; found by a scan)", or without an address in the first
// megabyte, "in the LH5-packed module 'x', offset 401h (found by a scan)".
std::string placeText(const ListedTable& table) {
  // The address leads when there is one, with the origin in parentheses; without one the origin
  // takes its place. A table with no file origin, such as a built-in one, has only its address and
  // how it was found.
  const std::string found = foundText(table.found);
  const bool inModule = table.origin && table.origin->module;
  const std::string origin = table.origin ? foundTableText(*table.origin) : "";
  if (!table.address) return (inModule ? "in " : "at ") + origin + " (" + found + ")";
  if (!table.origin) return "at " + farAddressText(*table.address) + " (" + found + ")";
  return "at " + farAddressText(*table.address) + " (" + (inModule ? "in " : "") + origin + "; " + found +
         ")";
}

std::string othersText(const std::vector<OtherTable>& others) {
  if (others.empty()) return "";
  std::string text = "\nOther tables found:";
  for (std::size_t index = 0; index < others.size(); ++index) {
    const OtherTable& other = others[index];
    text += index == 0 ? " " : "; ";
    // A table without an address is named by its origin alone, so the parentheses go as well.
    text += other.address ? farAddressText(*other.address) + " (" + foundTableText(other.origin) + ")"
                          : foundTableText(other.origin);
    text += ", " + std::to_string(other.types) + (other.types == 1 ? " type" : " types");
  }
  return text + ".\n";
}

std::string tableText(const ListedTable& table, EntryLayout layout, const std::optional<ListedFit>& fit) {
  const int first = firstTypeNumber(layout);
  std::string text = "Drive type table " + placeText(table) + ", ";
  // Must come before the last type number is worked out: with no entries it would be one below the
  // first.
  if (table.entries.empty()) return text + "but no drive types lie there\n";
  // Catches an XT table read as AT before a page of meaningless rows is printed. One entry with
  // sectors is enough to go on, so reserved entries among real ones do not trigger it.
  if (layout == EntryLayout::at && !holdsSectors(table.entries))
    return text + "but none of its " + std::to_string(table.entries.size()) +
           " entries has sectors per track: it holds no AT-layout drive types (an XT table is read with "
           "--layout xt)\n";
  // An AT table of 47 entries runs from 1 to 47, an XT table of 4 from 0 to 3.
  const int last = first + static_cast<int>(table.entries.size()) - 1;
  text += "types " + std::to_string(first) + " to " + std::to_string(last) + ":\n\n";
  std::vector<std::vector<std::string>> rows;
  if (layout == EntryLayout::at)
    rows.push_back({"type", "cylinders", "heads", "precomp", "landing", "sectors", "bytes", "MB"});
  else
    rows.push_back({"type", "cylinders", "heads", "reduced write", "precomp", "sectors", "bytes", "MB"});
  for (std::size_t index = 0; index < table.entries.size(); ++index) {
    const DriveEntryBytes& bytes = table.entries[index];
    const std::string type = std::to_string(first + static_cast<int>(index));
    // The row stops at two cells, and the continue keeps a fit mark from being added: a third cell
    // would make alignedRows treat the remark as an ordinary column value.
    if (layout == EntryLayout::at && isReservedEntry(bytes)) {
      rows.push_back({type, "(reserved: 16 zero bytes)"});
      continue;
    }
    if (layout == EntryLayout::at) {
      const AtDriveEntry at = decodeAtEntry(bytes);
      rows.push_back({type, std::to_string(at.cylinders), std::to_string(at.heads),
                      precompensationText(at.writePrecompensation), std::to_string(at.landingZone),
                      std::to_string(at.sectorsPerTrack), commaGrouped(at.capacity), megabytes(at.capacity)});
    } else {
      const XtDriveEntry xt = decodeXtEntry(bytes);
      rows.push_back({type, std::to_string(xt.cylinders), std::to_string(xt.heads),
                      precompensationText(xt.reducedWriteCurrent),
                      precompensationText(xt.writePrecompensation), std::to_string(xtSectorsPerTrack),
                      commaGrouped(xt.capacity), megabytes(xt.capacity)});
    }
    // The mark goes on the row just pushed, as a ninth cell with no heading above it. An empty
    // mark adds no cell, so unmarked lines get no trailing blanks.
    if (fit)
      if (std::string mark = fitMark(*fit, first + static_cast<int>(index)); !mark.empty())
        rows.back().push_back(std::move(mark));
  }
  return text + alignedRows(rows) + othersText(table.others);
}

}  // namespace

// Only a count of exactly 1 is singular, so 0 gives "0 heads". The unit has to be a word that
// forms its plural with a plain s.
std::string countOf(std::uint64_t count, std::string_view unit) {
  return std::to_string(count) + " " + std::string(unit) + (count == 1 ? "" : "s");
}

std::string geometryText(unsigned cylinders, unsigned heads, unsigned sectors) {
  return countOf(cylinders, "cylinder") + ", " + countOf(heads, "head") + ", " + countOf(sectors, "sector") +
         " per track";
}

// Written digit by digit into a new string: GCC 12 warns falsely (-Wrestrict) about inserting
// into the string of digits itself once this is inlined.
std::string commaGrouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  // A comma goes in wherever the digits still to come are a multiple of three. For 1234567 that is
  // before index 1 (6 left) and index 4 (3 left), giving 1,234,567. The test for at > 0 prevents a
  // leading comma in a number such as 123456.
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at > 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

std::string megabytes(std::uint64_t bytes) {
  // Megabytes of 1,000,000 bytes, rounded to the nearest tenth: 10,653,696 gives 107 tenths,
  // "10.7". Rounding happens before the split into whole and tenth, so 999,950 carries over to
  // "1.0" and never shows a tenth of 10.
  const std::uint64_t tenths = (bytes + 50'000) / 100'000;
  return commaGrouped(tenths / 10) + "." + std::to_string(tenths % 10);
}

std::string listingText(const Listing& listing) {
  std::string text = "Source: " + sourceLine(listing.source) + "\n";
  text += "BIOS:   " + biosLine(listing.bios) + "\n";
  text += std::string("Layout: ") +
          (listing.layout == EntryLayout::at ? "AT (types from 1, with landing zone and sectors per track)"
                                             : "XT (types from 0, 17 sectors per track)") +
          "\n\n";
  // The blank line after the notes is written only when there are some, so a listing without notes
  // has no gap here.
  for (const std::string& note : listing.notes) text += "Note: " + note + "\n";
  if (!listing.notes.empty()) text += "\n";
  // Explains the missing drive blocks: listRom never fills drives, so the loop below writes
  // nothing for a ROM.
  if (listing.source.kind == SourceKind::rom) text += "A ROM dump holds no vectors, so no drives.\n\n";
  for (const ListedDrive& drive : listing.drives) text += driveText(drive, listing.layout) + "\n";
  if (listing.table) {
    text += tableText(*listing.table, listing.layout, listing.fit);
  } else {
    std::string reason = noTableReason(listing);
    // Turns the leading "no" into "No", because here the reason opens a sentence, while
    // noTableReason returns it in lower case.
    reason[0] = 'N';
    text += reason + "; give its address with --table SEG:OFF.\n";
  }
  // Written with or without a table, since it depends only on a disk having been given.
  if (listing.fit) text += "\n" + fitSummaryText(*listing.fit);
  return text;
}

}  // namespace fdpt
