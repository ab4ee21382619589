// LHA level-1 members laid end to end: found by their method strings wherever they lie, decoded,
// checked by their CRC, and refused with one note when a member claims more than it holds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "firmware/firmware.h"
#include "firmware/lh5.h"
#include "firmware/module_decoding.h"
#include "firmware/signatures.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"
#include "support/lhasa_oracle.h"
#include "support/process.h"

namespace fdpt::test {
namespace {

using firmware::ContainerFormat;
using firmware::unpackFirmware;

// The same 47-type table that runtimeModule places, as bytes to search for in the unpacked module.
Bytes tableBytes() { return atTypeTableBytes(47); }

// A system BIOS module of `size` bytes holding a 47-type table at `tableAt`.
Bytes runtimeModule(std::size_t size, std::size_t tableAt, unsigned seed = 3) {
  Bytes module = codeLikeBytes(size, seed);
  place(module, tableAt, atTypeTable(47));
  return module;
}

// Fills up with FFh to the size given; an image already longer would be cut to it.
Bytes padded(Bytes image, std::size_t size) {
  image.resize(size, 0xFF);
  return image;
}

// The members' CRC: the published check value of its parameters, and bytes of every length up to
// a few steps of the table's stride against the encoder's bit-by-bit reckoning.
TEST(LhaMembers, TheCrcIsTheReflectedA001hCrcOfEveryLength) {
  const std::string check = "123456789";
  EXPECT_EQ(firmware::crc16(Bytes(check.begin(), check.end())), 0xBB3D);
  EXPECT_EQ(firmware::crc16(Bytes{}), 0);
  for (const Bytes& bytes : {codeLikeBytes(41, 4), Bytes(41, 0xFF), Bytes(41, 0)})
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
      const Bytes first(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_EQ(firmware::crc16(first), crc16(first)) << length;
    }
}

// Three members with different gaps between them: one is LH5, one stored, and one has no usable
// name.
TEST(LhaMembers, MembersLaidEndToEndAreDecodedWithTheSystemBiosAtTheTop) {
  const Bytes runtime = runtimeModule(0x20000, 0x16A01);
  const Bytes microcode = codeLikeBytes(0x800, 9);
  const Bytes logo(0x3000, 0x55);
  Bytes image = lhaMember(runtime, 0x5000, "original.tmp");
  // One zero byte here and two after the second member, so the members are not aligned and must be
  // found by searching on from where the last one ended.
  image.push_back(0);
  const std::size_t microcodeAt = image.size();
  Bytes second = lhaMember(microcode, 0x4001, "cpucode.exe", true);
  image.insert(image.end(), second.begin(), second.end());
  image.insert(image.end(), {0, 0});
  const std::size_t logoAt = image.size();
  // The length is given because a string built from the literal alone would stop at the leading
  // NUL and be empty.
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
  // The 20000h bytes end at 100000h, so they load at E0000h, and the table at 16A01h comes to
  // F6A01h.
  EXPECT_EQ(*system.loadAddress + findBytes(system.bytes, tableBytes()).value(), 0xF6A01u);

  EXPECT_EQ(result.modules[1].fileOffset, microcodeAt);
  EXPECT_EQ(result.modules[1].compression, firmware::Compression::stored);
  EXPECT_EQ(result.modules[1].bytes, microcode);
  EXPECT_FALSE(result.modules[1].loadAddress);
  EXPECT_EQ(result.modules[2].fileOffset, logoAt);
  // With nothing before the NUL, the member's id in hex serves as its name.
  EXPECT_EQ(result.modules[2].module, "4002h") << "a name that is only junk after a NUL";
  EXPECT_EQ(result.modules[2].bytes, logo);
}

// The member lies behind 128 KiB of code-like bytes, so the search can't depend on a member at
// offset 0. Those bytes must yield no module of their own.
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

// Members that each decode 16 MiB and then fail their CRC: the decoding counts against the
// file's bound of 64 MiB even so, and the members past it are refused without being decoded.
TEST(LhaMembers, MembersThatFailLateStopAtTheBoundOnDecoding) {
  const Bytes zeros(16 * 1024 * 1024, 0);
  Bytes member = lhaMember(zeros, 0x4001, "big");
  member[22 + 3] ^= 1;  // the CRC
  setLhaHeaderChecksum(member);
  Bytes image;
  for (int i = 0; i < 7; ++i) image.insert(image.end(), member.begin(), member.end());
  const auto result = unpackFirmware(image);
  EXPECT_TRUE(result.modules.empty());
  ASSERT_EQ(result.notes.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i)
    EXPECT_NE(result.notes[i].find(i < 4 ? "CRC of the unpacked data is wrong"
                                         : "unpacked size 1000000h too large"),
              std::string::npos)
        << result.notes[i];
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
    // A module may take 16 MiB of the file's 64: the size is read as it says, up to that bound.
    {"UnpackedSizeOfTheLargestModule", [](Bytes& m) { putDword(m, 11, 0x1000000); },
     "LHA member 'bios.rom' at 10h: LH5 data ends before its unpacked size"},
    {"UnpackedSizeJustPastTheLargestModule", [](Bytes& m) { putDword(m, 11, 0x1000001); },
     "LHA member 'bios.rom' at 10h: unpacked size 1000001h too large"},
    {"UnpackedSizeWithinTheFileButPastAModule", [](Bytes& m) { putDword(m, 11, 0x2000000); },
     "LHA member 'bios.rom' at 10h: unpacked size 2000000h too large"},
    {"WrongCrc", [](Bytes& m) { m[22 + 8] ^= 1; },
     "LHA member 'bios.rom' at 10h: CRC of the unpacked data is wrong"},
    {"ExtensionHeadersPastThePackedSize", [](Bytes& m) { putWord(m, 25 + 8, 0x7FFF); },
     "LHA member 'bios.rom' at 10h: extension headers past its packed size"},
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
  if (member[1] == before[1]) setLhaHeaderChecksum(member);
  Bytes image(0x10 + member.size(), 0xFF);
  std::copy(member.begin(), member.end(), image.begin() + 0x10);
  const Bytes next = lhaMember(Bytes(100, 7), 0x4003, "acpi.bin");
  const std::size_t nextAt = (image.size() + 0xFFF) & ~std::size_t{0xFFF};
  image.resize(nextAt, 0);
  image.insert(image.end(), next.begin(), next.end());

  const auto result = unpackFirmware(image);
  const std::string note = GetParam().note;
  EXPECT_EQ(result.notes, note.empty() ? std::vector<std::string>{} : std::vector<std::string>{note});
  // The broken member is left out, also where it is no member at all and so gets no note.
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules.back().module, "acpi.bin");
  EXPECT_EQ(result.modules.back().fileOffset, nextAt);
}

INSTANTIATE_TEST_SUITE_P(Lha, BrokenLhaMember, testing::ValuesIn(brokenMembers),
                         [](const testing::TestParamInfo<BrokenMember>& param) { return param.param.name; });

// Members written by the jlha archiver (Debian's jlha-utils), with codes of its own choosing and
// an extension header after each header; their LH5 data cut out as the bare stream of a
// date-stamped chain module.
class ArchiverMembers : public testing::Test {
 protected:
  void SetUp() override {
    if (!installed("jlha")) GTEST_SKIP() << "jlha (jlha-utils) is not installed";
    directory_ = std::filesystem::temp_directory_path() / ("fdpt_jlha_" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override {
    if (!directory_.empty()) std::filesystem::remove_all(directory_);
  }
  // The archive jlha writes of the files, level-1 headers, LH5.
  Bytes archive(const std::vector<std::pair<std::string, Bytes>>& files) {
    std::string names;
    for (const auto& [name, bytes] : files) {
      std::ofstream(directory_ / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      names += " " + name;
    }
    const std::string command =
        "cd '" + directory_.string() + "' && jlha c1o5 out.lzh" + names + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(directory_ / "out.lzh", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path directory_;
};

bool matchesMethod(const Bytes& bytes, std::size_t at, const std::string& method) {
  return at + method.size() <= bytes.size() &&
         std::equal(method.begin(), method.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Code with the repetitions of real code: text and tables among the noise.
Bytes compressibleModule(std::size_t size, std::size_t tableAt) {
  Bytes module;
  // A new seed for each block keeps the noise from repeating, so only the text gives the packer
  // long matches.
  for (unsigned seed = 70; module.size() < size; ++seed) {
    const Bytes noise = codeLikeBytes(0x200, seed);
    module.insert(module.end(), noise.begin(), noise.end());
    appendText(module, "Press F1 to continue, DEL to enter SETUP. Hard disk(s) diagnosis fail. ");
  }
  // The last block usually runs over; cutting before the table is placed keeps the table whole.
  module.resize(size);
  place(module, tableAt, atTypeTable(47));
  return module;
}

TEST_F(ArchiverMembers, AreDecodedWithTheirExtensionHeadersSkipped) {
  const Bytes runtime = compressibleModule(0x20000, 0x16A01);
  const Bytes logo(0x2000, 0x11);
  Bytes image = archive({{"original.tmp", runtime}, {"logo.bin", logo}});
  ASSERT_FALSE(image.empty());
  // FFh bytes after the archive must add neither a module nor a note.
  image.resize(0x40000, 0xFF);
  const auto result = unpackFirmware(image);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 2u);
  EXPECT_EQ(result.modules[0].module, "original.tmp");
  EXPECT_EQ(result.modules[0].bytes, runtime);
  EXPECT_EQ(findBytes(result.modules[0].bytes, tableBytes()), 0x16A01u);
  EXPECT_EQ(result.modules[1].module, "logo.bin");
  EXPECT_EQ(result.modules[1].bytes, logo);
}

// Every LH5 member the archiver writes decodes as the LHA library decodes it, to the file it
// was made of, and ends where its packed size does: codes of the archiver's own choosing,
// one-symbol codes for a file of one byte value, several blocks for a large file.
TEST_F(ArchiverMembers, DecodeAsTheLibraryDecodesThem) {
  const std::vector<std::pair<std::string, Bytes>> files{
      {"code.bin", compressibleModule(0x30000, 0x16A01)},
      {"zeros.bin", Bytes(0x10000, 0)},
      {"noise.bin", codeLikeBytes(0x8000, 77)},
      {"short.bin", Bytes{'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}},
  };
  const Bytes image = archive(files);
  auto field = [&](std::size_t at, int size) {
    std::size_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | image.at(at + static_cast<std::size_t>(i));
    return value;
  };
  std::size_t decoded = 0;
  for (std::size_t at = 0; at < image.size() && image[at] != 0;) {
    const std::size_t headerEnd = at + 2 + image[at];
    const std::size_t packedSize = field(at + 7, 4), unpackedSize = field(at + 11, 4);
    const std::string name(image.begin() + static_cast<std::ptrdiff_t>(at + 22),
                           image.begin() + static_cast<std::ptrdiff_t>(at + 22 + image[at + 21]));
    std::size_t data = headerEnd;  // after the extension headers, which the packed size counts
    for (std::size_t next = field(at + 25 + image[at + 21], 2); next != 0; next = field(data - 2, 2))
      data += next;
    const std::size_t end = headerEnd + packedSize;
    if (matchesMethod(image, at + 2, "-lh5-")) {
      SCOPED_TRACE(name);
      const Bytes packed(image.begin() + static_cast<std::ptrdiff_t>(data),
                         image.begin() + static_cast<std::ptrdiff_t>(end));
      const firmware::Lh5Result ours = firmware::decodeLh5(packed, unpackedSize);
      ASSERT_TRUE(ours.ok()) << static_cast<int>(ours.fault);
      EXPECT_EQ(lhasaDecode(packed, unpackedSize), ours.bytes);
      EXPECT_EQ(ours.consumed, packed.size());
      for (const auto& [fileName, bytes] : files)
        if (fileName == name) {
          EXPECT_EQ(ours.bytes, bytes);
        }
      ++decoded;
    }
    at = end;
  }
  EXPECT_GE(decoded, 3u) << "the archiver packed fewer files with LH5 than expected";
}

// Cuts the LH5 data out of a member and puts it as the third module of a chain whose first two are
// made with lh5Encode.
TEST_F(ArchiverMembers, TheirDataIsABareLh5Stream) {
  const Bytes top = compressibleModule(34816, 0x6C01);
  const Bytes member = archive({{"top.bin", top}});
  ASSERT_GT(member.size(), 64u);
  // The data after the header and its extension headers.
  auto wordAt = [&](std::size_t at) { return std::size_t{member[at]} | std::size_t{member[at + 1]} << 8; };
  // The base header ends here, and its last word is the size of the first extension header. Each
  // extension header likewise ends with the size of the next, so after every step that word is at
  // data - 2, and 0 ends the walk. With 'top.bin' the base header ends at 34; an extension of 5
  // bytes would move data to 39 and the next word to 37.
  std::size_t data = 2u + member[0];
  for (std::size_t next = wordAt(25u + member[21]); next != 0; next = wordAt(data - 2)) data += next;
  // The packed size counts from the end of the base header and includes the extension headers, so
  // the end is not measured from `data`. Its low three bytes are enough for a member this small.
  const std::size_t packedEnd = 2u + member[0] + (wordAt(7) | std::size_t{member[9]} << 16);
  const Bytes stream(member.begin() + static_cast<std::ptrdiff_t>(data),
                     member.begin() + static_cast<std::ptrdiff_t>(packedEnd));
  Bytes image(0x100, 0xFF);
  appendText(image, std::string(firmware::directoryMarker) + "12/15/93");
  for (const Bytes& module : {Bytes(0x100, 1), Bytes(0x100, 2)}) {
    const Bytes packed = lh5Encode(module);
    // The first dword counts itself and the unpacked size as well as the data, hence the 8.
    appendDword(image, static_cast<std::uint32_t>(packed.size() + 8));
    appendDword(image, static_cast<std::uint32_t>(module.size()));
    image.insert(image.end(), packed.begin(), packed.end());
  }
  appendDword(image, static_cast<std::uint32_t>(stream.size() + 8));
  appendDword(image, static_cast<std::uint32_t>(top.size()));
  image.insert(image.end(), stream.begin(), stream.end());
  image.resize(0x20000, 0);
  const auto result = unpackFirmware(image);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 3u);
  EXPECT_EQ(result.modules[2].bytes, top);
  // 34816 is 8800h, so a module ending at 100000h loads at F7800h, and the table at 6C01h comes to
  // FE401h.
  EXPECT_EQ(*result.modules[2].loadAddress + findBytes(result.modules[2].bytes, tableBytes()).value(),
            0xFE401u);
}

}  // namespace
}  // namespace fdpt::test
