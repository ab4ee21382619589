#pragma once
// The unpacking of BIOS files: file bytes in, the images their containers hold out, each with
// the load address when the container says where it goes. Containers are found by their own
// signatures anywhere in the file; one that claims more than it holds is skipped with a note.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fdpt::firmware {

enum class ContainerFormat {
  lhaMembers,      // LHA level-1 members laid end to end
  biosDirectory,   // a module directory with a 4-digit version, LH5 modules
  datedChain,      // a date-stamped chain of LH5 modules
  datedDirectory,  // a date-stamped directory of LH5 modules
  lh5Streams,      // bare LH5 streams with no sizes stored
  bcp,             // the BCP module chain (stored, LZSS, LZARI, LH5; fragments)
  bcpSegments,     // the older `BC D6 F1` segments
  recoverySet,     // the pieces of a flash recovery set, joined
  nibbleLz,        // nibble-coded LZ modules
};

// The name in the JSON listing: "lha-members", "bios-directory", ...
std::string_view containerFormatName(ContainerFormat format);

enum class Compression { stored, lh5, lzss, lzari, nibbleLz };

// How the pieces of a recovery set were joined: each piece's data at its destination, or at its
// destination XOR 10000h (the two 64 KiB halves of each 128 KiB swapped).
enum class SetLayout { straight, halvesSwapped };

// "straight", "halves-swapped".
std::string_view setLayoutName(SetLayout layout);

// "stored", "LH5", "LZSS", "LZARI", "nibble LZ": for texts such as "LH5-packed".
std::string_view compressionName(Compression compression);

// What names a module, by format: an LHA member its name (or its id, "5000h", when the name is
// empty); a directory module its id ("02h"); a module of the dated chain its place from 1 ("3");
// a bare stream what it holds ("F000 body", "option ROM"); a BCP module its type letter and
// instance ("B0"); a BC D6 F1 segment its segment ("6800h"); a nibble-LZ module its place in its
// chain from 0 ("1"); a joined recovery set the version its first piece names.
//
// Load addresses known: the system BIOS member (id 5000h) of 64 or 128 KiB ends at FFFFFh; a
// directory module's is the segment:offset its header gives; the third module of a dated chain
// and entry 2 of a dated directory end at FFFFFh; the bare F000 body is at F0000h; a BCP
// module's is its load segment (64 KiB units) and offset; segments 6800h and FE00h hold
// F000:E000; the second nibble-LZ module is the F800 half; a joined set of at most 1 MiB
// ends at FFFFFh.
struct FirmwareModule {
  ContainerFormat format = ContainerFormat::lhaMembers;
  Compression compression = Compression::stored;
  std::string module;                        // its name or id as text, as above
  std::optional<std::uint32_t> id;           // the id, type or segment the container gives
  std::optional<std::uint32_t> loadAddress;  // linear address of its first byte, when known
  std::size_t fileOffset = 0;                // where its header (or a bare stream) starts in the file
  std::vector<std::uint8_t> bytes;           // decoded
  std::optional<SetLayout> setLayout;        // for a joined recovery set and the modules inside it
};

struct UnpackResult {
  std::vector<FirmwareModule> modules;  // in the order of their place in the file
  std::vector<std::string> notes;       // one per container or module skipped, naming it
};

// Every container found in `file`, decoded. Never throws for what the bytes hold. One budget
// holds for the whole file, a recovery set joined from it included: maxModuleSize decoded bytes
// a module, maxUnpackedTotal bytes decoded or joined in all, maxModules modules and skipped
// containers, maxNotes notes and then one saying how many more there were.
UnpackResult unpackFirmware(std::span<const std::uint8_t> file);

constexpr std::size_t maxModuleSize = 16 * 1024 * 1024;
constexpr std::size_t maxUnpackedTotal = 64 * 1024 * 1024;
constexpr std::size_t maxModules = 1024;
constexpr std::size_t maxNotes = 20;

// --- Flash recovery sets: a system BIOS split over files .BIO, .BI1, ... ---

struct RecoveryPiece {
  std::string releaseName;       // the same in every piece of one set
  std::size_t headerOffset = 0;  // 0, or 200h where a 512-byte prefix precedes the header
  std::size_t headerLength = 0;
  std::uint32_t areaSize = 0;     // the size of the whole area
  std::uint32_t destination = 0;  // where this piece's data goes in the area
  std::uint32_t dataLength = 0;
  bool last = false;
  std::string nextFile;  // the next piece's file name, empty on the last (compare case-insensitively)
  std::string version;
  std::span<const std::uint8_t> data;  // this piece's data, inside the bytes given
};

// The piece's header, when `bytes` starts with one whose data lies inside `bytes`.
std::optional<RecoveryPiece> readRecoveryPiece(std::span<const std::uint8_t> bytes);

// The same from the first bytes of a file of `fileSize` bytes, its data checked to lie inside
// the file but not read (`data` is empty): what a piece names, from its header alone.
constexpr std::size_t recoveryHeaderBytes = 4096;
std::optional<RecoveryPiece> readRecoveryPieceHeader(std::span<const std::uint8_t> first,
                                                     std::uint64_t fileSize);

// The pieces' data at their places in `layout`, the front padded with FFh to a power of two.
// Empty when a piece's data lies past the size the pieces give, or the joined size would pass
// maxModuleSize.
std::vector<std::uint8_t> joinRecoveryPieces(std::span<const RecoveryPiece> pieces, SetLayout layout);

// The joined set unpacked: the joined image itself as a recovery-set module (ending at FFFFFh
// when it is at most 1 MiB), then what unpackFirmware finds in it, with offsets in the joined
// image; every module with its layout. Sets whose halves are swapped are common, and nothing in
// the pieces says so: the straight layout is kept when its modules decode with no note, else the
// swapped one when its do, else the one that ends with a start-up jump at FFFF0h (a runtime kept
// raw), else the one that decodes more modules, straight among equals. Both are tried inside one
// budget, as for a file; a set in the joined image is not joined again. A set that cannot be
// joined gives one note and no modules; a piece whose release name is not the first's, a note.
UnpackResult unpackRecoverySet(std::span<const RecoveryPiece> pieces);

}  // namespace fdpt::firmware
