#pragma once
// Where in a run of bytes a drive entry of a table may start, found a vector of starts at a time,
// and passed over 64 at a time by a looser test of fewer bytes: the scan tests its rules only
// there, so that it runs near the speed of a byte search.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "bios/drive_entry.h"

namespace fdpt {

// The first start from `from` on, before `before` (at most bytes.size()), where a whole entry lies
// in the bytes and may begin a table of `layout`, or `before` when none does. Every start where one
// begins is among those given (the test is looser than the rules, never stricter): in the AT
// layout, where an entry has the strict rule's zeros, heads, sectors and cylinders (the first entry
// of a table the strict rule finds), or is the usual type 1; in the XT layout, where an entry has
// an XT drive type's ECC burst, time-outs, heads and cylinders.
std::size_t nextEntryStart(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t before,
                           EntryLayout layout);

// The starts tested at once: 16 on every processor, 32 or 64 where it has the vectors, the widest
// it has chosen by the scan above. Each width gives the same starts.
enum class ScanWidth { lanes16, lanes32, lanes64 };
std::vector<ScanWidth> scanWidthsHere();
std::size_t nextEntryStart(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t before,
                           EntryLayout layout, ScanWidth width);

}  // namespace fdpt
