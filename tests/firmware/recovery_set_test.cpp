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

// Writes recovery pieces with known header fields, reads them back with readRecoveryPiece, and
// joins them into one image. The joining tests check where the data lands, where the padding goes
// and which load address follows, since an image shorter than a power of two is filled up with
// FFh. Later tests send the joined image through the unpacking, both as a list of pieces and as
// one piece that is a whole set. The last one gives a destination no image could hold.
struct PieceFields {
  std::uint32_t areaSize;
  std::uint32_t destination;
  bool last;
  std::string nextFile;
  std::string version;
};

// A piece: its header (112 bytes, the version and its NUL, rounded up to 32), then `data`.
Bytes recoveryPiece(const PieceFields& fields, const Bytes& data, bool prefixed = false) {
  // Version "1.00.07" needs 112 + 7 + 1 = 120 bytes, rounded up to 128; one of 20 characters needs
  // 133, rounded up to 160.
  const std::size_t headerLength = (112 + fields.version.size() + 1 + 31) / 32 * 32;
  // The zero fill supplies the NUL after the version and the other texts, which are copied without
  // one.
  Bytes header(headerLength, 0);
  std::copy_n("TEST RELEASE", 12, header.begin());
  header[0x20] = 1;
  putDword(header, 0x21, fields.areaSize);
  header[0x25] = header[0x26] = header[0x27] = 0xFF;
  std::copy_n("SYSTEM BIOS", 11, header.begin() + 0x28);
  std::copy_n("07/04/97-12:00", 14, header.begin() + 0x40);
  putDword(header, 0x50, fields.destination);
  putDword(header, 0x54, static_cast<std::uint32_t>(data.size()));
  header[0x58] = 1;
  header[0x59] = fields.last ? 0xFF : 0x00;
  std::copy_n("FLASH", 5, header.begin() + 0x5A);
  // The name has the 16 bytes from 60h to 6Fh. A longer one would run into the version at 70h,
  // which is copied afterwards.
  std::copy(fields.nextFile.begin(), fields.nextFile.end(), header.begin() + 0x60);
  std::copy(fields.version.begin(), fields.version.end(), header.begin() + 0x70);
  const std::size_t prefix = prefixed ? 0x200 : 0;
  // The AAh fill stays visible only in the 512-byte prefix; header and data overwrite the rest.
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
  // The three cases are a plain piece, the same header behind the prefix, and a version long
  // enough to push the data 32 bytes further on.
  for (const Case& c :
       {Case{false, "1.00.07", 128}, Case{true, "1.00.07", 128}, Case{false, std::string(20, 'V'), 160}}) {
    SCOPED_TRACE(c.headerLength);
    const Bytes bytes = recoveryPiece({0x1C000, 0, false, "1007.BI1", c.version}, data, c.prefixed);
    const auto piece = readRecoveryPiece(bytes);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->headerOffset, c.prefixed ? 0x200u : 0u);
    EXPECT_EQ(piece->headerLength, c.headerLength);
    EXPECT_EQ(piece->areaSize, 0x1C000u);
    EXPECT_EQ(piece->nextFile, "1007.BI1");
    EXPECT_EQ(piece->version, c.version);
    EXPECT_FALSE(piece->last);
    EXPECT_EQ(Bytes(piece->data.begin(), piece->data.end()), data);
  }
}

TEST(RecoveryPiece, APieceWhoseDataPassesTheFileIsNoPiece) {
  Bytes bytes = recoveryPiece({0x1C000, 0, false, "1007.BI1", "1.0"}, codeLikeBytes(0x10000, 1));
  // The header still promises 10000h bytes but one is gone, which is enough to refuse the piece.
  // The 128 zero bytes below are refused too, though they are as long as the shortest header used
  // here.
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

// The pieces cover 10000h + C000h = 1C000h bytes, and the next power of two is 20000h, which
// leaves 4000h to fill.
TEST_P(RecoveryJoin, ThePiecesLandAtTheirDestinationsInAPowerOfTwo) {
  const Bytes first = codeLikeBytes(0x10000, 2), second = codeLikeBytes(0xC000, 3);
  const Bytes a = recoveryPiece({0x1C000, 0, false, "SET.BI1", "1.0"}, first);
  const Bytes b = recoveryPiece({0x1C000, 0x10000, true, "", "1.0"}, second);
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a), *readRecoveryPiece(b)};
  const Bytes joined = firmware::joinRecoveryPieces(pieces, GetParam().swapped);
  ASSERT_EQ(joined.size(), 0x20000u);
  EXPECT_TRUE(std::equal(first.begin(), first.end(),
                         joined.begin() + static_cast<std::ptrdiff_t>(GetParam().firstAt)));
  EXPECT_TRUE(std::equal(second.begin(), second.end(),
                         joined.begin() + static_cast<std::ptrdiff_t>(GetParam().secondAt)));
  // In the plain layout the fill comes first and moves both destinations up by 4000h. In the
  // swapped one it follows the second piece, whose C000h bytes now start at 0, and the first piece
  // takes the upper 64 KiB. The first and last byte of the fill are checked.
  const std::size_t padAt = GetParam().swapped ? 0xC000 : 0;
  EXPECT_EQ(joined[padAt], 0xFF);
  EXPECT_EQ(joined[padAt + 0x3FFF], 0xFF);
}

// Plain: destinations 0 and 10000h become 4000h and 14000h. Swapped: they become 10000h and 0.
INSTANTIATE_TEST_SUITE_P(Recovery, RecoveryJoin,
                         testing::Values(Join{"Plain", false, 0x4000, 0x14000},
                                         Join{"HalvesSwapped", true, 0x10000, 0}),
                         [](const testing::TestParamInfo<Join>& param) { return param.param.name; });

TEST(RecoverySet, TheJoinedImageIsUnpackedLikeAnyFile) {
  const Bytes runtime = codeLikeBytes(0x8000, 4);
  Bytes data = lhaMember(runtime, 0x5000, "original.tmp");
  // Fills the piece up to 64 KiB, so that the two pieces cover the 20000h area without padding.
  data.resize(0x10000, 0xFF);
  // The piece listed first goes to the upper half, so the result depends on the destinations and
  // not on the order in the list.
  const Bytes a = recoveryPiece({0x20000, 0x10000, false, "SET.BI1", "2.0"}, data);
  const Bytes b = recoveryPiece({0x20000, 0, true, "", "2.0"}, codeLikeBytes(0x10000, 5));
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a), *readRecoveryPiece(b)};
  const auto result = firmware::unpackRecoverySet(pieces, false);
  EXPECT_TRUE(result.notes.empty());
  ASSERT_EQ(result.modules.size(), 2u);
  EXPECT_EQ(result.modules[0].format, firmware::ContainerFormat::recoverySet);
  // The joined image ends at 100000h, so its 20000h bytes start at E0000h. It comes first among
  // the modules, before what is found inside it.
  EXPECT_EQ(result.modules[0].loadAddress, 0xE0000u);
  EXPECT_EQ(result.modules[0].bytes.size(), 0x20000u);
  EXPECT_EQ(result.modules[1].format, firmware::ContainerFormat::lhaMembers);
  EXPECT_EQ(result.modules[1].fileOffset, 0x10000u) << "an offset in the joined image";
  EXPECT_EQ(result.modules[1].bytes, runtime);
}

// The area of 1C000h gets 4000h of fill in front, which moves the runtime from C000h to 10000h.
// Its table is then at 1E401h in the join, and E0000h + 1E401h = FE401h.
TEST(RecoverySet, TheRuntimeKeptRawLiesAtF000E401InTheJoinedSet) {
  Bytes runtime = codeLikeBytes(0x10000, 8);
  place(runtime, 0xE401, atTypeTable(47));
  const Bytes table = atTypeTableBytes(47);
  const Bytes a = recoveryPiece({0x1C000, 0, false, "SET.BI1", "4.0"}, codeLikeBytes(0xC000, 9));
  const Bytes b = recoveryPiece({0x1C000, 0xC000, true, "", "4.0"}, runtime);
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a), *readRecoveryPiece(b)};
  const auto result = firmware::unpackRecoverySet(pieces, false);
  ASSERT_FALSE(result.modules.empty());
  const auto& joined = result.modules.front();
  EXPECT_EQ(*joined.loadAddress + findBytes(joined.bytes, table).value(), 0xFE401u);
}

TEST(RecoverySet, APieceThatIsAWholeSetIsJoinedByTheUnpacking) {
  const Bytes data = codeLikeBytes(0x10000, 6);
  // Destination 0, the last-piece mark and data as long as the area make this piece complete, so
  // unpackFirmware joins it without being given a list. Its 10000h bytes load at 100000h - 10000h
  // = F0000h.
  const auto result = firmware::unpackFirmware(recoveryPiece({0x10000, 0, true, "", "3.0"}, data));
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules[0].format, firmware::ContainerFormat::recoverySet);
  EXPECT_EQ(result.modules[0].loadAddress, 0xF0000u);
  EXPECT_EQ(result.modules[0].bytes, data);
}

// The piece itself reads well, as its data lies within the file; the refusal comes from the
// joining. The destination 7FFF0000h is far outside the declared area of 10000h, and the result is
// one note and no module.
TEST(RecoverySet, DestinationsPastAnyImageAreRefusedWithANote) {
  const Bytes a = recoveryPiece({0x10000, 0x7FFF0000, true, "", "1.0"}, codeLikeBytes(0x100, 7));
  const std::vector<RecoveryPiece> pieces{*readRecoveryPiece(a)};
  const auto result = firmware::unpackRecoverySet(pieces, false);
  EXPECT_TRUE(result.modules.empty());
  EXPECT_EQ(result.notes.size(), 1u);
}

}  // namespace
}  // namespace fdpt::test
