// The plain-text listing: the whole text of a small listing as a person reads it, the columns
// aligned on tables of every width, and the numbers' forms.
#include "listing/text_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bios/machines.h"
#include "listing/listing.h"
#include "support/bios_images.h"
#include "support/case_name.h"

namespace fdpt {
namespace {

// Checks the plain-text listing at three levels: one small listing compared whole, fragments of
// others found by search, and the number and geometry helpers called directly. Most listings are
// filled in by hand, so no scan decides what they hold; the XT one is gathered from the built-in
// machine's memory. The expected capacities tie the tests together: each counts one cylinder fewer
// than the entry holds, at 512 bytes a sector.
ListedTable listedTable(TableLocation location, std::vector<DriveEntryBytes> entries) {
  ListedTable table;
  table.found = location.found;
  table.address = location.address;
  table.entries = std::move(entries);
  return table;
}

// The newline that ends the text adds no empty string, so the last element is the last printed
// row.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// A memory whose drive 0 has a translated entry in RAM and whose drive 1 has no vector, with a
// table of a usual type, a reserved one and a large one.
Listing smallAtListing() {
  Listing listing;
  // The control byte in the name must come out as the four visible characters \x01, not raw.
  listing.source = {SourceKind::memoryImage, {"mem\x01.bin"}};
  listing.bios = {"06/10/92", 0xFC, "Example 80286 ROM BIOS Version 1.10"};
  listing.layout = EntryLayout::at;
  // The two geometries differ so that a mix-up shows: bytes 0 to 2 hold the logical 1024 (00 04)
  // and 255 (FF), while the physical 16383 (FF 3F) and 16 (10) come from byte 9 on. The sixteen
  // bytes add up to 700h, whose low byte is zero, so the checksum holds.
  ListedDrive translated{
      0, 0x41, {0x9FC0, 0x0000}, test::translatedEntry({1024, 255, 63}, {16383, 16, 63}), {}};
  ListedDrive none{1, 0x46, {0, 0}, DriveEntryBytes{}, {}};
  listing.drives = {translated, none};
  // Types count from 1, so the all-zero entry is type 2 and prints as reserved. A precompensation
  // of 0xFFFF prints as "none", 128 as itself.
  listing.table = listedTable(
      {{0xF000, 0xE401}, TableFound::given},
      {atDriveEntry(306, 4, 128, 305, 17), DriveEntryBytes{}, atDriveEntry(16383, 16, 0xFFFF, 16383, 63)});
  return listing;
}

TEST(ListingText, ReadsAtAGlance) {
  // Drive 0's capacity is 1023 x 255 x 63 x 512 = 8,414,461,440 bytes, from the logical geometry
  // less one cylinder.
  EXPECT_EQ(listingText(smallAtListing()),
            "Source: memory image 'mem\\x01.bin'\n"
            "BIOS:   dated 06/10/92, model byte FCh (AT), \"Example 80286 ROM BIOS Version 1.10\"\n"
            "Layout: AT (types from 1, with landing zone and sectors per track)\n"
            "\n"
            "Drive 0: vector 41h points at 9FC0:0000, not an entry of the table\n"
            "  bytes            00 04 FF A0 3F FF FF 00 08 FF 3F 10 FF 3F 3F 4D\n"
            "  translated       yes, checksum holds\n"
            "  logical          1024 cylinders, 255 heads, 63 sectors per track\n"
            "  physical         16383 cylinders, 16 heads, 63 sectors per track\n"
            "  capacity         8,414,461,440 bytes (8,414.5 MB)\n"
            "  precompensation  none\n"
            "  landing zone     16383\n"
            "  control          08h\n"
            "\n"
            "Drive 1: vector 46h is 0000:0000, no drive\n"
            "\n"
            "Drive type table at F000:E401 (given with --table), types 1 to 3:\n"
            "\n"
            "type  cylinders  heads  precomp  landing  sectors          bytes       MB\n"
            "   1        306      4      128      305       17     10,618,880     10.6\n"
            "   2  (reserved: 16 zero bytes)\n"
            "   3      16383     16     none    16383       63  8,454,684,672  8,454.7\n");
}

// One of a unit is said in the singular, any other count in the plural.
TEST(ListingText, GeometriesSayOneInTheSingular) {
  struct Case {
    unsigned cylinders, heads, sectors;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{1, 1, 1, "1 cylinder, 1 head, 1 sector per track"},
                                         {615, 4, 17, "615 cylinders, 4 heads, 17 sectors per track"},
                                         {0, 2, 1, "0 cylinders, 2 heads, 1 sector per track"}})
    EXPECT_EQ(geometryText(c.cylinders, c.heads, c.sectors), c.text);
}

TEST(ListingText, XtDrivesShowTheAdaptersFields) {
  SparseMemory memory = builtInXtMachine();
  const Listing listing = gatherListing(memory, {SourceKind::builtInXt, {}}, EntryLayout::xt, true,
                                        TableLocation{builtInXtTable, TableFound::builtIn});
  const std::string text = listingText(listing);
  // Words are stored low byte first: 32 01 is 0132h, or 306. 0B is the 11-bit ECC burst, and 0C B4
  // 28 are the time-outs 12, 180 and 40. The 17 sectors are not among the bytes. Unlike in the AT
  // table, types start at 0.
  EXPECT_NE(text.find("Drive 0: vector 41h points at C800:0256, type 0\n"
                      "  bytes                  32 01 04 32 01 00 00 0B 05 0C B4 28 00 00 00 00\n"
                      "  geometry               306 cylinders, 4 heads, 17 sectors per track\n"
                      "  capacity               10,618,880 bytes (10.6 MB)\n"
                      "  reduced write current  306\n"
                      "  precompensation        0\n"
                      "  ECC burst              11 bits\n"
                      "  control                05h\n"
                      "  time-outs              standard 12, format 180, check drive 40\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("type  cylinders  heads  reduced write  precomp  sectors       bytes    MB\n"
                      "   0        306      4            306        0       17  10,618,880  10.6\n"),
            std::string::npos)
      << text;
}

// Every row of the table ends where its header ends, whatever the widths of the numbers.
TEST(ListingText, ColumnsStayAlignedOverManyTypes) {
  Listing listing;
  listing.source = {SourceKind::rom, {"bios.rom"}};
  listing.table = listedTable({{0xF000, 0xE401}, TableFound::scan}, test::atTypeTable(47));
  // The largest values these fields can take, sectors aside, widen the columns that all the rows
  // above must then share.
  listing.table->entries.push_back(atDriveEntry(65535, 255, 0xFFFF, 65535, 63));
  const std::vector<std::string> rows = lines(listingText(listing));
  const auto header = std::find_if(
      rows.begin(), rows.end(), [](const std::string& row) { return row.rfind("type  cylinders", 0) == 0; });
  ASSERT_NE(header, rows.end());
  // The header, 47 types and the added one make 49 rows, which also shows that nothing follows the
  // table.
  EXPECT_EQ(rows.end() - header, 49);
  for (auto row = header + 1; row != rows.end(); ++row) {
    // A reserved row holds a remark in place of the columns, so its width says nothing.
    if (row->find("reserved") != std::string::npos) continue;
    EXPECT_EQ(row->size(), header->size()) << *row;
    // The 9 is the length of "cylinders": the last digit must stand under the word's final letter,
    // with a space after it.
    const std::size_t cylindersEnd = header->find("cylinders") + 9;
    EXPECT_NE((*row)[cylindersEnd - 1], ' ') << *row;
    EXPECT_EQ((*row)[cylindersEnd], ' ') << *row;
  }
  EXPECT_NE(rows.back().find("  48      65535    255     none    65535       63  "
                             "539,035,499,520  539,035.5"),
            std::string::npos)
      << rows.back();
}

TEST(ListingText, WithoutATableOrWithAnEmptyOne) {
  Listing listing;
  listing.source = {SourceKind::memoryImage, {"m"}};
  EXPECT_NE(listingText(listing).find("No drive type table found in C0000h..FFFFFh; give its address "
                                      "with --table SEG:OFF.\n"),
            std::string::npos);
  listing.layout = EntryLayout::xt;
  EXPECT_NE(listingText(listing).find("No 4-entry XT drive table found"), std::string::npos);
  // Undoes the XT layout set above. A table that is present but has no entries gets its own
  // message, which still names the address.
  listing.layout = EntryLayout::at;
  listing.table = listedTable({{0x1234, 0x0005}, TableFound::given}, {});
  EXPECT_NE(listingText(listing).find("Drive type table at 1234:0005 (given with --table), but no drive "
                                      "types lie there\n"),
            std::string::npos);
}

struct NumberCase {
  const char* name;
  std::uint64_t value;
  std::string grouped;
  std::string megabytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NumberCase.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class NumberForms : public ::testing::TestWithParam<NumberCase> {};

// A megabyte is 1,000,000 bytes, shown to one decimal: 49,999 gives 0.0 and 50,000 gives 0.1. The
// rounding can carry into the whole part before the commas go in, so 999,950,000 becomes 1,000.0.
TEST_P(NumberForms, CommaGroupsAndMegabytesRoundedHalfUp) {
  EXPECT_EQ(commaGrouped(GetParam().value), GetParam().grouped);
  EXPECT_EQ(megabytes(GetParam().value), GetParam().megabytes);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NumberForms,
    ::testing::Values(NumberCase{"Zero", 0, "0", "0.0"}, NumberCase{"ThreeDigits", 999, "999", "0.0"},
                      NumberCase{"FourDigits", 1000, "1,000", "0.0"},
                      NumberCase{"JustBelowHalf", 49'999, "49,999", "0.0"},
                      NumberCase{"Half", 50'000, "50,000", "0.1"},
                      NumberCase{"TypeTwo", 21'377'024, "21,377,024", "21.4"},
                      NumberCase{"RoundsIntoTheNextMegabyte", 999'950'000, "999,950,000", "1,000.0"},
                      NumberCase{"Largest", 2'181'779'374'080, "2,181,779,374,080", "2,181,779.4"}),
    test::nameOfCase);

}  // namespace
}  // namespace fdpt
