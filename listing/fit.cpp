/*
 * Fits a disk to a listing's type table and drive entries, and gives the mark for a type's row.
 */
#include "listing/fit.h"

#include <algorithm>

#include "listing/listing.h"

namespace fdpt {

void addFit(Listing& listing, const DiskToFit& disk, const std::string& file) {
  ListedFit fit{disk, file, listing.table.has_value(), {}, {}};
  if (listing.table) fit.table = fitTable(disk, listing.table->entries, listing.layout);
  for (const ListedDrive& drive : listing.drives)
    if (drive.pointer != FarAddress{})
      fit.drives.push_back({drive.drive, drive.type, fitEntry(disk, drive.bytes, listing.layout)});
  listing.fit = std::move(fit);
}

std::string fitMark(const ListedFit& fit, int type) {
  const auto& exact = fit.table.exact;
  // Exact matches are looked up first; when the disk has no geometry, they rest on its size alone
  // and are marked so.
  if (std::find(exact.begin(), exact.end(), type) != exact.end())
    return fit.disk.geometry ? "exact" : "by size";
  for (const UsableType& usable : fit.table.usable)
    if (usable.type == type) return "usable";
  return "";
}

}  // namespace fdpt
