// LHA level-1 members laid end to end: found by their method strings wherever they lie, decoded,
// checked by their CRC, and refused with one note when a member claims more than it holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "firmware/firmware.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt::test {
namespace {

using firmware::ContainerFormat;
using firmware::unpackFirmware;

Bytes tableBytes() {
  Bytes table(47 * 16);
  place(table, 0, atTypeTable(47));
  return table;
}

// A system BIOS module of `size` bytes holding a 47-type table at `tableAt`.
Bytes runtimeModule(std::size_t size, std::size_t tableAt, unsigned seed = 3) {
  Bytes module = codeLikeBytes(size, seed);
  place(module, tableAt, atTypeTable(47));
  return module;
}

Bytes padded(Bytes image, std::size_t size) {
  image.resize(size, 0xFF);
  return image;
}

TEST(LhaMembers, MembersLaidEndToEndAreDecodedWithTheSystemBiosAtTheTop) {
  const Bytes runtime = runtimeModule(0x20000, 0x16A01);
  const Bytes microcode = codeLikeBytes(0x800, 9);
  const Bytes logo(0x3000, 0x55);
  Bytes image = lhaMember(runtime, 0x5000, "original.tmp");
  image.push_back(0);
  const std::size_t microcodeAt = image.size();
  Bytes second = lhaMember(microcode, 0x4001, "cpucode.exe", true);
  image.insert(image.end(), second.begin(), second.end());
  image.insert(image.end(), {0, 0});
  const std::size_t logoAt = image.size();
  Bytes third = lhaMember(logo, 0x4002, std::string("\0junk", 5));
  image.insert(image.end(), third.begin(), third.end());
  image = padded(image, 0x40000);

  const auto result = unpackFirmware(image);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 3u);
  const auto& system = result.modules[0];
  EXPECT_EQ(system.format, ContainerFormat::lhaMembers);
  EXPECT_EQ(system.compression, firmware::Compression::lh5);
  EXPECT_EQ(system.module, "original.tmp");
  EXPECT_EQ(system.id, 0x5000u);
  EXPECT_EQ(system.fileOffset, 0u);
  EXPECT_EQ(system.bytes, runtime);
  ASSERT_TRUE(system.loadAddress);
  EXPECT_EQ(*system.loadAddress + findBytes(system.bytes, tableBytes()).value(), 0xF6A01u);

  EXPECT_EQ(result.modules[1].fileOffset, microcodeAt);
  EXPECT_EQ(result.modules[1].compression, firmware::Compression::stored);
  EXPECT_EQ(result.modules[1].bytes, microcode);
  EXPECT_FALSE(result.modules[1].loadAddress);
  EXPECT_EQ(result.modules[2].fileOffset, logoAt);
  EXPECT_EQ(result.modules[2].module, "4002h") << "a name that is only junk after a NUL";
  EXPECT_EQ(result.modules[2].bytes, logo);
}

TEST(LhaMembers, AMemberMovedToABoundaryInsideALargerImageIsFound) {
  const Bytes runtime = runtimeModule(0x20000, 0x102B4, 5);
  Bytes image = codeLikeBytes(0x20000, 11);
  const Bytes member = lhaMember(runtime, 0x5000, "awdflash.bin");
  image.insert(image.end(), member.begin(), member.end());
  image = padded(image, 0x80000);
  const auto result = unpackFirmware(image);
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules[0].fileOffset, 0x20000u);
  EXPECT_EQ(result.modules[0].bytes, runtime);
}

// Where each broken field of a member lies, from its start.
struct BrokenMember {
  const char* name;
  void (*breakIt)(Bytes& member);
  const char* note;  // empty: not taken for a member at all, so no note
};

const BrokenMember brokenMembers[] = {
    {"PackedSizePastTheEnd", [](Bytes& m) { putDword(m, 7, 0x7FFFFFF0); },
     "LHA member 'bios.rom' at 10h: packed data past the end of the file"},
    {"UnpackedSizeBeyondItsStream", [](Bytes& m) { putDword(m, 11, 0x30000); },
     "LHA member 'bios.rom' at 10h: LH5 data ends before its unpacked size"},
    {"UnpackedSizeBeyondAnyModule", [](Bytes& m) { putDword(m, 11, 0xF0000000); },
     "LHA member 'bios.rom' at 10h: unpacked size F0000000h too large"},
    {"WrongCrc", [](Bytes& m) { m[22 + 8] ^= 1; },
     "LHA member 'bios.rom' at 10h: CRC of the unpacked data is wrong"},
    {"WrongChecksum", [](Bytes& m) { m[1] ^= 1; }, ""},
    {"LevelTwo", [](Bytes& m) { m[20] = 2; }, ""},
};

class BrokenLhaMember : public testing::TestWithParam<BrokenMember> {};

TEST_P(BrokenLhaMember, IsSkippedWithOneNoteAndTheNextMemberStillRead) {
  Bytes runtime = runtimeModule(0x8000, 0x6401);
  Bytes member = lhaMember(runtime, 0x5000, "bios.rom");
  // Keep the checksum right for every change but the checksum's own.
  const Bytes before = member;
  GetParam().breakIt(member);
  if (member[1] == before[1]) {
    unsigned sum = 0;
    for (std::size_t i = 2; i < 2u + member[0]; ++i) sum += member[i];
    member[1] = static_cast<std::uint8_t>(sum);
  }
  Bytes image(0x10, 0xFF);
  image.insert(image.end(), member.begin(), member.end());
  const Bytes next = lhaMember(Bytes(100, 7), 0x4003, "acpi.bin");
  const std::size_t nextAt = (image.size() + 0xFFF) & ~std::size_t{0xFFF};
  image.resize(nextAt, 0);
  image.insert(image.end(), next.begin(), next.end());

  const auto result = unpackFirmware(image);
  const std::string note = GetParam().note;
  EXPECT_EQ(result.notes, note.empty() ? std::vector<std::string>{} : std::vector<std::string>{note});
  ASSERT_FALSE(result.modules.empty());
  EXPECT_EQ(result.modules.back().module, "acpi.bin");
  EXPECT_EQ(result.modules.back().fileOffset, nextAt);
}

INSTANTIATE_TEST_SUITE_P(Lha, BrokenLhaMember, testing::ValuesIn(brokenMembers),
                         [](const testing::TestParamInfo<BrokenMember>& param) { return param.param.name; });

}  // namespace
}  // namespace fdpt::test
