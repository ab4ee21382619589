#pragma once
// Signatures that are texts in the images, kept here as bytes: each names its form only by
// where it is used.
#include <string_view>

namespace fdpt::firmware {

// Begins the module directories and the date-stamped chains: 8 letters, then a version or a date.
inline constexpr std::string_view directoryMarker{"\x41\x4D\x49\x42\x49\x4F\x53\x43", 8};

// The first bytes of the F000 body among headerless LH5 streams.
inline constexpr std::string_view streamBodyStart{"\x41\x4D\x49\x42\x49\x4F\x53\x28\x43\x29\x41\x4D\x49", 13};

// The copyright text in packed form that begins the first nibble-coded LZ module: literals, a
// copy of 3 from 5 back, literals.
inline constexpr std::string_view nibbleLzCopyright{
    "\xE0"
    "Copyright 1985-"
    "\x02\x04\xF0"
    "8 \x50\x68\x6F\x65\x6E\x69\x78 Techno"
    "\xD0"
    "logies Ltd.",
    1 + 15 + 3 + 16 + 1 + 11};

}  // namespace fdpt::firmware
