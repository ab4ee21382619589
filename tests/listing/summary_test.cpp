// A listing in one line: the text and the JSON line of each kind of source, with and without a
// table, a container and a disk to fit.
#include "listing/summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bios_images.h"

namespace fdpt {
namespace {

// Builds four listings by hand and compares the text line and the JSON line of each with an exact
// string, final newline included. A helper fills in what the ROM listings share, and the test adds
// a module origin, a date or a disk fit before copying each listing into a case. The two forms
// differ on purpose in places: the text says "raw" or "built in" where the JSON has a null
// container for both.
struct Case {
  const char* what;
  Listing listing;
  std::string text;
  std::string json;
};

// With types at 0 the table stays unset and the address is ignored, which gives junk.bin its "no
// table" and its count of 0.
Listing romListing(std::vector<std::string> files, std::optional<FarAddress> address, int types) {
  Listing listing;
  listing.source = {SourceKind::rom, std::move(files)};
  if (types > 0) {
    listing.table = ListedTable{};
    listing.table->found = TableFound::scan;
    listing.table->address = address;
    listing.table->entries = test::atTypeTable(types);
  }
  return listing;
}

TEST(Summary, OneLineAFileInTextAndJson) {
  Listing packed = romListing({"flash.bin"}, std::nullopt, 46);
  // Of the module and its offset only the container format reaches the expected lines, as
  // lha-members.
  TableModule module;
  module.format = firmware::ContainerFormat::lhaMembers;
  module.compression = firmware::Compression::lh5;
  module.name = "original.tmp";
  packed.table->origin = FoundTable{};
  packed.table->origin->offset = 0x16A01;
  packed.table->origin->module = module;
  packed.bios.date = "07/04/97";
  Listing fitted = romListing({"u27.bin", "u47.bin"}, FarAddress{0xF000, 0xE401}, 14);
  addFit(fitted, *parseDiskGeometry("820x6x17"));
  Listing nothing = romListing({"junk.bin"}, std::nullopt, 0);
  addFit(nothing, *parseDiskGeometry("615x4x17"));
  // The source keeps its defaults and so has no files; the text then names the built-in AT.
  Listing builtIn;
  builtIn.table = ListedTable{};
  builtIn.table->address = FarAddress{0xF000, 0xE401};
  builtIn.table->entries = test::atTypeTable(1);
  const std::vector<Case> cases{
      {"a table in a module, with no place in the first megabyte", packed,
       "flash.bin: no address; 46 types; lha-members; 07/04/97\n",
       R"({"file": "flash.bin", "files": ["flash.bin"], "address": null, "types": 46, "container": "lha-members", "date": "07/04/97"})"
       "\n"},
      {"a pair with a disk to fit", fitted,
       "u27.bin and u47.bin: F000:E401; 14 types; raw; no date; exact none; usable 3\n",
       R"({"file": "u27.bin", "files": ["u27.bin", "u47.bin"], "address": "F000:E401", "types": 14, "container": null, "date": null, "fit": {"exact": [], "usable": [3]}})"
       "\n"},
      {"no table, nothing fits", nothing, "junk.bin: no table; no date; exact none; usable none\n",
       R"({"file": "junk.bin", "files": ["junk.bin"], "address": null, "types": 0, "container": null, "date": null, "fit": {"exact": [], "usable": []}})"
       "\n"},
      {"a built-in machine", builtIn, "the built-in AT: F000:E401; 1 type; built in; no date\n",
       R"({"file": null, "files": [], "address": "F000:E401", "types": 1, "container": null, "date": null})"
       "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(summaryText(c.listing), c.text) << c.what;
    // The view points into c.listing, which outlives the call. Without files the argument is
    // nullopt, written as null.
    const auto file = c.listing.source.files.empty()
                          ? std::nullopt
                          : std::optional<std::string_view>(c.listing.source.files.front());
    EXPECT_EQ(summaryJsonLine(c.listing, file), c.json) << c.what;
  }
}

}  // namespace
}  // namespace fdpt
