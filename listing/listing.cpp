#include "listing/listing.h"

namespace fdpt {

namespace {

FarAddress vectorAt(MemorySource& memory, int vector) {
  std::uint8_t bytes[4];
  memory.readLinear(static_cast<std::uint32_t>(vector) * 4, bytes);
  return FarAddress{static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8),
                    static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8)};
}

std::optional<int> typeAt(const ListedTable& table, EntryLayout layout, FarAddress pointer) {
  const std::uint32_t first = table.location.address.linear();
  const std::uint32_t linear = pointer.linear();
  if (linear < first || (linear - first) % driveEntrySize != 0) return std::nullopt;
  const std::uint32_t index = (linear - first) / driveEntrySize;
  if (index >= table.entries.size()) return std::nullopt;
  return firstTypeNumber(layout) + static_cast<int>(index);
}

}  // namespace

Listing gatherListing(MemorySource& memory, ListingSource source, EntryLayout layout, bool withDrives,
                      std::optional<TableLocation> table) {
  Listing listing;
  listing.source = std::move(source);
  listing.layout = layout;
  if (table) listing.table = ListedTable{*table, walkDriveTable(memory, table->address.linear(), layout)};
  if (!withDrives) return listing;
  for (const auto& [drive, vector] : driveVectors) {
    ListedDrive listed;
    listed.drive = drive;
    listed.vector = vector;
    listed.pointer = vectorAt(memory, vector);
    memory.readLinear(listed.pointer.linear(), listed.bytes);
    if (listing.table) listed.type = typeAt(*listing.table, layout, listed.pointer);
    listing.drives.push_back(listed);
  }
  return listing;
}

}  // namespace fdpt
