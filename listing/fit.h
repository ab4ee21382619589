#pragma once
// The listing's answer to "which type is my disk": the disk, how the table's types fit it, and
// how each drive's entry does.
#include <optional>
#include <string>
#include <vector>

#include "bios/disk_fit.h"

namespace fdpt {

struct Listing;

struct DriveFit {
  int drive = 0;
  std::optional<int> type;  // as the listing gives it
  OneFit fit;
};

struct ListedFit {
  DiskToFit disk;
  std::string file;        // the image the disk came from; empty for a geometry given
  bool withTable = false;  // nothing fits when no table was found
  TableFit table;
  std::vector<DriveFit> drives;  // those that have one
};

// Fits `disk` to the table and the drives of `listing`, and keeps the answer in it.
void addFit(Listing& listing, const DiskToFit& disk, const std::string& file = "");

// The summary lines written after the table, and the mark of a type in its row (empty when it
// does not fit).
std::string fitSummaryText(const ListedFit& fit);
std::string fitMark(const ListedFit& fit, int type);

class JsonText;
// The value of the listing's "fit" key, written where `json` has come to.
void writeFitJson(JsonText& json, const ListedFit& fit);

}  // namespace fdpt
