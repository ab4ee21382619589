// Flash recovery sets: each piece's header read (also behind a 512-byte prefix), the next file
// named, and the pieces' data joined at their destinations, in the plain and the swapped layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/firmware.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt::test {
namespace {

using firmware::readRecoveryPiece;
using firmware::RecoveryPiece;

// Brace-initialised in this order by the tests below, as in {0x1C000, 0, false, "1007.BI1",
// "1.0"}, so a field added in the middle would shift the meaning of those lists.
struct PieceFields {
  // The size of the whole set, not of this piece's data: pieces of one set repeat the same value,
  // while the data's own length goes into the header separately.
  std::uint32_t areaSize;
  // Counted from the start of the set's area, before any padding that rounds the joined image up
  // to a power of two.
  std::uint32_t destination;
  bool last;
  // At most 15 characters keep a NUL before the version, which starts 16 bytes after this name.
  // Empty in the pieces marked last.
  std::string nextFile;
  std::string version;
};

// A piece: its header (112 bytes, the version and its NUL, rounded up to 32), then `data`.
Bytes recoveryPiece(const PieceFields& fields, const Bytes& data, bool prefixed = false) {
  // Integer division rounds up to a multiple of 32: for "5.0", 112 + 3 + 1 + 31 = 147, 147 / 32 =
  // 4, so 128 bytes.
  const std::size_t headerLength = (112 + fields.version.size() + 1 + 31) / 32 * 32;
  // Zero-filled so that the strings copied in below without their terminators still end in a NUL.
  Bytes header(headerLength, 0);
  std::copy_n("TEST RELEASE", 12, header.begin());
  header[0x20] = 1;
  putDword(header, 0x21, fields.areaSize);
  header[0x25] = header[0x26] = header[0x27] = 0xFF;
  std::copy_n("SYSTEM BIOS", 11, header.begin() + 0x28);
  std::copy_n("07/04/97-12:00", 14, header.begin() + 0x40);
  putDword(header, 0x50, fields.destination);
  // The length is taken from the data actually appended, so a piece is consistent until a test
  // alters its bytes afterwards.
  putDword(header, 0x54, static_cast<std::uint32_t>(data.size()));
  header[0x58] = 1;
  header[0x59] = fields.last ? 0xFF : 0x00;
  std::copy_n("FLASH", 5, header.begin() + 0x5A);
  std::copy(fields.nextFile.begin(), fields.nextFile.end(), header.begin() + 0x60);
  std::copy(fields.version.begin(), fields.version.end(), header.begin() + 0x70);
  // The prefix moves the header and the data together; offsets inside the header stay relative to
  // the header, not to the file.
  const std::size_t prefix = prefixed ? 0x200 : 0;
  // Header and data overwrite all of the 0xAA fill except the prefix, which therefore holds
  // neither zeros nor anything resembling a header.
  Bytes piece(prefix + header.size() + data.size(), 0xAA);
  std::copy(header.begin(), header.end(), piece.begin() + static_cast<std::ptrdiff_t>(prefix));
  std::copy(data.begin(), data.end(), piece.begin() + static_cast<std::ptrdiff_t>(prefix + header.size()));
  return piece;
}

TEST(RecoveryPiece, TheHeaderGivesWhereTheDataGoesAndTheNextFile) {
  const Bytes data = codeLikeBytes(0x10000, 1);
  struct Case {
    bool prefixed;
    std::string version;
    std::size_t headerLength;
  };
  // 112 bytes, the version and its NUL: 15 characters still fit 128 bytes, 16 take 160.
  for (const Case& c : {Case{false, "1.00.07", 128}, Case{true, "1.00.07", 128},
                        Case{false, std::string(15, 'V'), 128}, Case{false, std::string(16, 'V'), 160},
                        Case{true, std::string(16, 'V'), 160}, Case{false, std::string(20, 'V'), 160}}) {
    SCOPED_TRACE(c.headerLength);
    const Bytes bytes = recoveryPiece({0x1C000, 0, false, "1007.BI1", c.version}, data, c.prefixed);
    const auto piece = readRecoveryPiece(bytes);
    ASSERT_TRUE(piece);
    // Counted from the start of the file, so the prefix shows here and must not show in the header
    // length.
    EXPECT_EQ(piece->headerOffset, c.prefixed ? 0x200u : 0u);
    EXPECT_EQ(piece->headerLength, c.headerLength);
    EXPECT_EQ(piece->areaSize, 0x1C000u);
    EXPECT_EQ(piece->nextFile, "1007.BI1");
    EXPECT_EQ(piece->version, c.version);
    EXPECT_FALSE(piece->last);
    EXPECT_EQ(Bytes(piece->data.begin(), piece->data.end()), data);
  }
}

// Dropping one byte leaves the header claiming 0x10000 bytes of data with only 0xFFFF present. The
// second input is as long as the shortest header but all zeros, so length alone must not make a
// piece.
TEST(RecoveryPiece, APieceWhoseDataPassesTheFileIsNoPiece) {
  Bytes bytes = recoveryPiece({0x1C000, 0, false, "1007.BI1", "1.0"}, codeLikeBytes(0x10000, 1));
  bytes.pop_back();
  EXPECT_FALSE(readRecoveryPiece(bytes));
  EXPECT_FALSE(readRecoveryPiece(Bytes(0x80, 0)));
}

struct Join {
  const char* name;
  bool swapped;
  std::size_t firstAt, secondAt;  // where each piece's data lands in the joined image
};

class RecoveryJoin : public testing::TestWithParam<Join> {};

// The area of 0x1C000 grows to 0x20000, leaving 0x4000 bytes of padding. Plain puts them in front,
// so destination 0 lands at 0x4000 and 0x10000 at 0x14000. Swapped matches padding at the end
// followed by an exchange of the 64 KiB halves: destination 0 lands at 0x10000, 0x10000 at 0, and
// the padding moves from 0x1C000 to 0xC000.
TEST_P(RecoveryJoin, ThePiecesLandAtTheirDestinationsInAPowerOfTwo) {
  // Together the two fill the 0x1C000 area exactly, so the padding is the only part of the joined
  // image that neither piece covers.
  const Bytes first = codeLikeBytes(0x10000, 2), second = codeLikeBytes(0xC000, 3);
  const Bytes a = recoveryPiece({0x1C000, 0, false, "SET.BI1", "1.0"}, first);
  const Bytes b = recoveryPiece({0x1C000, 0x10000, true, "", "1.0"}, second);
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a), *readRecoveryPiece(b)};
  const Bytes joined = firmware::joinRecoveryPieces(
      pieces, GetParam().swapped ? firmware::SetLayout::halvesSwapped : firmware::SetLayout::straight);
  ASSERT_EQ(joined.size(), 0x20000u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(),
                         joined.begin() + static_cast<std::ptrdiff_t>(GetParam().firstAt)));
  EXPECT_TRUE(std::equal(second.begin(), second.end(),
                         joined.begin() + static_cast<std::ptrdiff_t>(GetParam().secondAt)));
  // The first and last byte of the 0x4000-byte gap are checked: 0 and 0x3FFF when plain, 0xC000
  // and 0xFFFF when swapped.
  const std::size_t padAt = GetParam().swapped ? 0xC000 : 0;
  EXPECT_EQ(joined[padAt], 0xFF);
  EXPECT_EQ(joined[padAt + 0x3FFF], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryJoin,
                         testing::Values(Join{"Plain", false, 0x4000, 0x14000},
                                         Join{"HalvesSwapped", true, 0x10000, 0}),
                         [](const testing::TestParamInfo<Join>& param) { return param.param.name; });

// The first piece goes to the upper half and the last to the lower, so destinations, not the order
// of the pieces, must decide the positions. The member lies within one half and would be intact in
// either layout; the expected offset of 0x10000 is the straight one.
TEST(RecoverySet, TheJoinedImageIsUnpackedLikeAnyFile) {
  const Bytes runtime = codeLikeBytes(0x8000, 4);
  Bytes data = lhaMember(runtime, 0x5000, "original.tmp");
  // Pads the packed member to a full 64 KiB, so that the two pieces cover the 0x20000 area without
  // a gap.
  data.resize(0x10000, 0xFF);
  const Bytes a = recoveryPiece({0x20000, 0x10000, false, "SET.BI1", "2.0"}, data);
  const Bytes b = recoveryPiece({0x20000, 0, true, "", "2.0"}, codeLikeBytes(0x10000, 5));
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a), *readRecoveryPiece(b)};
  const auto result = firmware::unpackRecoverySet(pieces);
  EXPECT_TRUE(result.notes.empty());
  ASSERT_EQ(result.modules.size(), 2u);
  EXPECT_EQ(result.modules[0].format, firmware::ContainerFormat::recoverySet);
  // The image is mapped to end at 1 MiB: 0x100000 - 0x20000 = 0xE0000.
  EXPECT_EQ(result.modules[0].loadAddress, 0xE0000u);
  EXPECT_EQ(result.modules[0].bytes.size(), 0x20000u);
  EXPECT_EQ(result.modules[1].format, firmware::ContainerFormat::lhaMembers);
  EXPECT_EQ(result.modules[1].fileOffset, 0x10000u) << "an offset in the joined image";
  EXPECT_EQ(result.modules[1].bytes, runtime);
}

// Depends on the padding being in front: the runtime's destination 0xC000 becomes 0x10000, the
// table lies at 0x1E401, and with the load address 0xE0000 that gives 0xFE401. Without the shift
// of 0x4000 it would come out at 0xFA401.
TEST(RecoverySet, TheRuntimeKeptRawLiesAtF000E401InTheJoinedSet) {
  Bytes runtime = codeLikeBytes(0x10000, 8);
  place(runtime, 0xE401, atTypeTable(47));
  const Bytes table = atTypeTableBytes(47);
  const Bytes a = recoveryPiece({0x1C000, 0, false, "SET.BI1", "4.0"}, codeLikeBytes(0xC000, 9));
  const Bytes b = recoveryPiece({0x1C000, 0xC000, true, "", "4.0"}, runtime);
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a), *readRecoveryPiece(b)};
  const auto result = firmware::unpackRecoverySet(pieces);
  ASSERT_FALSE(result.modules.empty());
  const auto& joined = result.modules.front();
  EXPECT_EQ(*joined.loadAddress + findBytes(joined.bytes, table).value(), 0xFE401u);
}

// This goes through the general entry point with the raw file, not with pieces already read. A
// piece at destination 0, marked last and filling its 0x10000 area, needs no other file.
TEST(RecoverySet, APieceThatIsAWholeSetIsJoinedByTheUnpacking) {
  const Bytes data = codeLikeBytes(0x10000, 6);
  const auto result = firmware::unpackFirmware(recoveryPiece({0x10000, 0, true, "", "3.0"}, data));
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules[0].format, firmware::ContainerFormat::recoverySet);
  EXPECT_EQ(result.modules[0].loadAddress, 0xF0000u);
  EXPECT_EQ(result.modules[0].bytes, data);
}

// The destination is far beyond the 16 MiB an image may have, so the set must yield no module at
// all, not even a partial image, and one note to say so.
TEST(RecoverySet, DestinationsPastAnyImageAreRefusedWithANote) {
  const Bytes a = recoveryPiece({0x10000, 0x7FFF0000, true, "", "1.0"}, codeLikeBytes(0x100, 7));
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a)};
  const auto result = firmware::unpackRecoverySet(pieces);
  EXPECT_TRUE(result.modules.empty());
  EXPECT_EQ(result.notes.size(), 1u);
}

// A 128 KiB image whose LHA member crosses from its lower 64 KiB into its upper: joined with
// its halves the wrong way round, the member runs past the image and does not decode.
struct LayoutCase {
  const char* name;
  firmware::SetLayout layout;  // of the pieces on disk
};

class RecoverySetLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(RecoverySetLayout, IsTheOneWhoseModulesDecodeWithNothingLeftOver) {
  const Bytes runtime = codeLikeBytes(0x8000, 10);
  Bytes image = codeLikeBytes(0x20000, 11);
  const Bytes member = lhaMember(runtime, 0x5000, "original.tmp");
  std::copy(member.begin(), member.end(), image.begin() + 0xF000);
  // Guards the fixture: if the packed member ended within the lower half, it would decode in both
  // layouts and the test could not tell them apart.
  ASSERT_GT(0xF000 + member.size(), 0x10000u);
  const bool swapped = GetParam().layout == firmware::SetLayout::halvesSwapped;
  const Bytes lower(image.begin(), image.begin() + 0x10000), upper(image.begin() + 0x10000, image.end());
  // Destinations stay 0 and 0x10000 in both cases; only the contents trade places. Joined
  // straight, swapped pieces would put the member's start at 0x1F000 and its tail at 0, so it
  // would be broken at the image's end.
  const Bytes a = recoveryPiece({0x20000, 0, false, "SET.BI1", "5.0"}, swapped ? upper : lower);
  const Bytes b = recoveryPiece({0x20000, 0x10000, true, "", "5.0"}, swapped ? lower : upper);
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a), *readRecoveryPiece(b)};

  const auto result = firmware::unpackRecoverySet(pieces);
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 2u);
  EXPECT_EQ(result.modules[0].bytes, image);
  EXPECT_EQ(result.modules[1].fileOffset, 0xF000u);
  EXPECT_EQ(result.modules[1].bytes, runtime);
  // The layout is recorded on the unpacked member too, not just on the joined image.
  for (const auto& module : result.modules) EXPECT_EQ(module.setLayout, GetParam().layout);
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoverySetLayout,
                         testing::Values(LayoutCase{"Straight", firmware::SetLayout::straight},
                                         LayoutCase{"HalvesSwapped", firmware::SetLayout::halvesSwapped}),
                         [](const testing::TestParamInfo<LayoutCase>& param) { return param.param.name; });

// A set that keeps the F000 runtime raw has no modules to tell its layout: its start-up jump at
// FFFF0h does, and with it the table lands at F000:E401.
class RecoveryRawRuntime : public testing::TestWithParam<LayoutCase> {};

TEST_P(RecoveryRawRuntime, IsJoinedWhereItsStartUpJumpLands) {
  Bytes runtime = codeLikeBytes(0x10000, 16);
  place(runtime, 0xE401, atTypeTable(47));
  // 0xEA is the x86 far jump opcode. In the upper half this byte is at 0x1FFF0, which the load
  // address 0xE0000 maps to FFFF0h.
  runtime[0xFFF0] = 0xEA;
  Bytes below = codeLikeBytes(0x10000, 17);
  // Set explicitly because the generated bytes might hold a jump opcode here by chance, and then
  // both halves would look like the one with the start-up code.
  below[0xFFF0] = 0x90;
  const bool swapped = GetParam().layout == firmware::SetLayout::halvesSwapped;
  const Bytes a = recoveryPiece({0x20000, 0, false, "SET.BI1", "6.0"}, swapped ? runtime : below);
  const Bytes b = recoveryPiece({0x20000, 0x10000, true, "", "6.0"}, swapped ? below : runtime);
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a), *readRecoveryPiece(b)};
  const auto result = firmware::unpackRecoverySet(pieces);
  ASSERT_EQ(result.modules.size(), 1u);
  const auto& joined = result.modules.front();
  EXPECT_EQ(joined.setLayout, GetParam().layout);
  EXPECT_EQ(*joined.loadAddress + findBytes(joined.bytes, atTypeTableBytes(47)).value(), 0xFE401u);
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryRawRuntime,
                         testing::Values(LayoutCase{"Straight", firmware::SetLayout::straight},
                                         LayoutCase{"HalvesSwapped", firmware::SetLayout::halvesSwapped}),
                         [](const testing::TestParamInfo<LayoutCase>& param) { return param.param.name; });

// Neither half is given a packed module or a start-up jump, so nothing favours a layout and
// straight is the expected default.
TEST(RecoverySet, WithNoModuleInEitherLayoutIsJoinedStraight) {
  const Bytes a = recoveryPiece({0x20000, 0, false, "SET.BI1", "5.0"}, codeLikeBytes(0x10000, 12));
  const Bytes b = recoveryPiece({0x20000, 0x10000, true, "", "5.0"}, codeLikeBytes(0x10000, 13));
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a), *readRecoveryPiece(b)};
  const auto result = firmware::unpackRecoverySet(pieces);
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules[0].setLayout, firmware::SetLayout::straight);
  EXPECT_TRUE(std::equal(pieces[0].data.begin(), pieces[0].data.end(), result.modules[0].bytes.begin()));
}

TEST(RecoverySet, APieceOfAnotherReleaseIsJoinedWithANote) {
  const Bytes a = recoveryPiece({0x20000, 0, false, "SET.BI1", "5.0"}, codeLikeBytes(0x10000, 12));
  Bytes b = recoveryPiece({0x20000, 0x10000, true, "", "5.0"}, codeLikeBytes(0x10000, 13));
  // Overwrites the 12-character release name at the header's start with 13 characters; the zeros
  // after it still terminate it. The version stays "5.0" in both pieces, so the release name alone
  // causes the note.
  std::copy_n("OTHER RELEASE", 13, b.begin());
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a), *readRecoveryPiece(b)};
  const auto result = firmware::unpackRecoverySet(pieces);
  EXPECT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.notes,
            std::vector<std::string>{"recovery set piece 2 of 2 has the release name 'OTHER "
                                     "RELEASE', the first piece 'TEST RELEASE': it may come from "
                                     "another version"});
}

// The joined image is at most 16 MiB, however the area is given: by the pieces' area size or by
// where their data goes.
struct AreaCase {
  const char* name;
  std::uint32_t areaSize, destination;
  std::size_t joined;  // 0: refused
};

// The limit is inclusive, and the larger of area and data end counts. With 0x10000 bytes of data,
// destination 0xFF0000 ends at exactly 0x1000000 although the area says 0x20000; one byte further
// is refused.
const AreaCase areas[] = {
    {"AreaOf16MiB", 0x1000000, 0, 0x1000000},
    {"AreaJustPast16MiB", 0x1000001, 0, 0},
    {"DataEndingAt16MiB", 0x20000, 0xFF0000, 0x1000000},
    {"DataEndingJustPast16MiB", 0x20000, 0xFF0001, 0},
};

class RecoveryArea : public testing::TestWithParam<AreaCase> {};

TEST_P(RecoveryArea, IsJoinedUpTo16MiB) {
  const Bytes a = recoveryPiece({GetParam().areaSize, GetParam().destination, true, "", "1.0"},
                                codeLikeBytes(0x10000, 14));
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a)};
  // A refusal shows as an empty image, hence the expected size of 0.
  EXPECT_EQ(firmware::joinRecoveryPieces(pieces, firmware::SetLayout::straight).size(), GetParam().joined);
}

INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryArea, testing::ValuesIn(areas),
                         [](const testing::TestParamInfo<AreaCase>& param) { return param.param.name; });

// A one-piece set whose data is such a piece again, 40 deep, each claiming a 16 MiB area: the
// file's one budget joins the outer set and refuses the one inside it.
TEST(RecoverySet, ASetInsideAJoinedSetIsNotJoined) {
  Bytes nested = codeLikeBytes(0x100, 15);
  // Each level adds a 128-byte header, so the file stays near 5 KiB while its 40 claimed areas add
  // up to 640 MiB.
  for (int level = 0; level < 40; ++level) nested = recoveryPiece({0x1000000, 0, true, "", "N"}, nested);
  const auto result = firmware::unpackFirmware(nested);
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules[0].format, firmware::ContainerFormat::recoverySet);
  EXPECT_EQ(result.modules[0].bytes.size(), 0x1000000u);
  // The inner piece is found at 0h because the outer data has destination 0 and its area is
  // already a power of two. One note for 39 inner levels shows that the search does not go on
  // inside the refused set.
  EXPECT_EQ(result.notes,
            std::vector<std::string>{"recovery set at 0h: a set inside a joined recovery set is not joined"});
}

}  // namespace
}  // namespace fdpt::test
