#pragma once
// Where in a run of bytes a drive entry of a table may start, found 16 starts at a time, and
// passed over 64 at a time by a looser test of fewer bytes: the scan tests its rules only there,
// so that it runs near the speed of a byte search.
#include <cstddef>
#include <cstdint>
#include <span>

#include "bios/drive_entry.h"

namespace fdpt {

// The first start from `from` on, before `before`, where an entry may begin a table of `layout`,
// or `before` (at most bytes.size()) when none does. Every start where one begins is among those given (the
// test is looser than the rules, never stricter): in the AT layout, where an entry has the strict rule's
// zeros, heads, sectors and cylinders (the first entry of a table the strict rule finds), or is the usual
// type 1; in the XT layout, where an entry has an XT drive type's ECC burst, time-outs, heads and cylinders.
// Near the end every start is given.
std::size_t nextEntryStart(std::span<const std::uint8_t> bytes, std::size_t from, std::size_t before,
                           EntryLayout layout);

}  // namespace fdpt
