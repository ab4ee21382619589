// The module-directory images: the chain of module headers after a marker and a version, the
// date-stamped chain and the date-stamped directory, each with LH5 modules; the runtime module's
// table found at F000:E401, and a directory that claims more than it holds refused with a note.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "firmware/bytes.h"
#include "firmware/firmware.h"
#include "firmware/signatures.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt::test {
namespace {

using firmware::ContainerFormat;
using firmware::FirmwareModule;
using firmware::unpackFirmware;

// Builds flash images in memory in three module-container layouts, hands them to unpackFirmware
// and compares the modules and notes that come back with what went in. The builders lay a marker
// and the modules, LH5-packed or stored, over 128 KiB of code-like filler and record where the
// headers landed. Those recorded offsets serve twice: as the expected file offsets and as the
// places to damage for the refusal cases, so an image has to be built before it can be broken.
// Some modules carry the AT type table at a chosen offset, which ties their load address to
// F000:E401.
Bytes withTable(std::size_t size, std::size_t tableAt, unsigned seed) {
  Bytes module = codeLikeBytes(size, seed);
  place(module, tableAt, atTypeTable(47));
  return module;
}

// Where the module's load address puts the table placed by withTable.
std::uint32_t tableAddress(const FirmwareModule& module) {
  return module.loadAddress.value() +
         static_cast<std::uint32_t>(findBytes(module.bytes, atTypeTableBytes(47)).value());
}

// A 128 KiB image ending at FFFFFh: file offset = linear - E0000h.
constexpr std::size_t imageSize = 0x20000;
constexpr std::uint32_t imageStart = 0x100000 - imageSize;

// The builder packs according to `stored` and writes `flags` as given, so a module can be stored
// while its flag byte is 0. `data` holds the unpacked content in both cases, which is what the
// unpacker has to return.
struct DirectoryModule {
  std::uint8_t id;
  bool stored;  // written with a 12-byte header and no packing
  std::uint8_t flags;
  std::uint16_t loadSegment, loadOffset;
  Bytes data;
};

// The marker and version at `markerAt`, then module headers from `firstAt` on, one after the
// other, chained by segment:offset; the last ends the chain with FFFF:FFFF.
Bytes versionedDirectoryImage(std::size_t markerAt, std::size_t firstAt,
                              const std::vector<DirectoryModule>& modules,
                              std::vector<std::size_t>& headersAt) {
  Bytes image = codeLikeBytes(imageSize, 21);
  Bytes marker;
  appendText(marker, std::string(firmware::directoryMarker) + "0627");
  appendWord(marker, 0);
  appendDword(marker, 0x12345678);
  // The pointer to the first header keeps the low four bits of the linear address as its offset
  // and the rest as its segment, offset word first. A firstAt of 400h is linear E0400h, written as
  // E040:0000.
  appendWord(marker, static_cast<std::uint32_t>((imageStart + firstAt) & 0xF));
  appendWord(marker, static_cast<std::uint32_t>((imageStart + firstAt) >> 4));
  std::copy(marker.begin(), marker.end(), image.begin() + static_cast<std::ptrdiff_t>(markerAt));
  std::size_t at = firstAt;
  for (std::size_t i = 0; i < modules.size(); ++i) {
    const DirectoryModule& m = modules[i];
    Bytes header;
    const Bytes data = m.stored ? m.data : lh5Encode(m.data);
    // Headers start on 16-byte boundaries. A stored module of 200h bytes at 400h ends at 60Ch, so
    // the next header goes to 610h. The gap keeps the filler bytes.
    const std::size_t next = (at + (m.stored ? 12 : 20) + data.size() + 15) & ~std::size_t{15};
    const bool last = i + 1 == modules.size();
    appendWord(header, last ? 0xFFFFu : static_cast<std::uint32_t>((imageStart + next) & 0xF));
    appendWord(header, last ? 0xFFFFu : static_cast<std::uint32_t>((imageStart + next) >> 4));
    // This word holds the low 16 bits of the size. It is the sole size field of a stored module,
    // whose data must therefore stay below 64 KiB; a packed one repeats the full size as a dword.
    appendWord(header, static_cast<std::uint32_t>(data.size() & 0xFFFF));
    header.push_back(m.id);
    header.push_back(m.flags);
    appendWord(header, m.loadOffset);
    appendWord(header, m.loadSegment);
    // Two more dwords stretch the header from 12 to 20 bytes: packed size at +12 and unpacked size
    // at +16. The broken cases overwrite them at exactly these offsets.
    if (!m.stored) {
      appendDword(header, static_cast<std::uint32_t>(data.size()));
      appendDword(header, static_cast<std::uint32_t>(m.data.size()));
    }
    header.insert(header.end(), data.begin(), data.end());
    EXPECT_LE(at + header.size(), image.size());
    std::copy(header.begin(), header.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    headersAt.push_back(at);
    at = next;
  }
  return image;
}

// Two packed and two stored modules, the stored ones with different flag bytes (0 and 80h). Module
// 02h loads at F000:8000 with its table at 6401h, so the table lies at F8000h + 6401h = FE401h.
std::vector<DirectoryModule> usualModules() {
  return {{0x00, false, 0x00, 0x1000, 0x0000, codeLikeBytes(0x3000, 1)},
          {0x40, true, 0x00, 0x0000, 0x0000, Bytes(0x200, 0x40)},  // stored whatever its flag says
          {0x02, false, 0x00, 0xF000, 0x8000, withTable(0x8000, 0x6401, 2)},
          {0x20, true, 0x80, 0x8086, 0x7000, Bytes(0x100, 0x20)}};
}

TEST(ModuleDirectory, TheChainOfModuleHeadersIsFollowedToItsEnd) {
  std::vector<std::size_t> at;
  const auto modules = usualModules();
  const Bytes image = versionedDirectoryImage(0x100, 0x400, modules, at);
  const auto result = unpackFirmware(image);
  // The streamed text is evaluated only when the expectation fails, that is when there is a first
  // note, so front() is not called on an empty vector.
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.modules[i].format, ContainerFormat::biosDirectory);
    EXPECT_EQ(result.modules[i].fileOffset, at[i]);
    EXPECT_EQ(result.modules[i].bytes, modules[i].data);
    EXPECT_EQ(result.modules[i].id, modules[i].id);
  }
  EXPECT_EQ(result.modules[2].module, "02h");
  EXPECT_EQ(tableAddress(result.modules[2]), 0xFE401u);
  // 1000:0000 is linear 1000h * 16 + 0 = 10000h.
  EXPECT_EQ(result.modules[0].loadAddress, 0x10000u);
  EXPECT_FALSE(result.modules[3].loadAddress) << "id 20h keeps a device id in the load address";
}

TEST(ModuleDirectory, AMarkerRepeatedInTheImageReadsTheChainOnce) {
  std::vector<std::size_t> at;
  Bytes image = versionedDirectoryImage(0x100, 0x400, usualModules(), at);
  // The pointer after the marker is an absolute address, not one relative to the marker, so the
  // copy leads to the same first header at 400h. Reading the chain once per marker would give
  // eight modules instead of four.
  std::copy_n(image.begin() + 0x100, 22, image.begin() + 0x1F000);
  EXPECT_EQ(unpackFirmware(image).modules.size(), 4u);
}

// One way to damage a good image. The expected note is a function of the header offsets because
// these depend on how far LH5 shrinks the modules and are known only after the image is built.
struct BrokenDirectory {
  const char* name;
  void (*breakIt)(Bytes& image, const std::vector<std::size_t>& headersAt);
  std::string (*note)(const std::vector<std::size_t>& headersAt);
  std::size_t modulesLeft;
};

// Overwrites the first four bytes of a header, its link to the next one, in the same
// offset-then-segment form the builder writes.
void pointAt(Bytes& image, std::size_t header, std::size_t target) {
  putWord(image, header, (imageStart + target) & 0xF);
  putWord(image, header + 2, static_cast<std::uint32_t>((imageStart + target) >> 4));
}

std::string moduleNote(std::size_t at, const std::string& why) {
  return "module-directory module 02h at " + firmware::hexText(at) + ": " + why;
}

const BrokenDirectory brokenDirectories[] = {
    {"ChainLoopsBack", [](Bytes& image, const std::vector<std::size_t>& at) { pointAt(image, at[2], at[1]); },
     [](const std::vector<std::size_t>&) {
       // Header 2 links back to header 1, so modules 0, 1 and 2 are read and the fourth is never
       // reached: three are left.
       return std::string("module directory at 100h: its chain of modules loops");
     },
     3},
    {"ChainLeavesTheImage",
     [](Bytes& image, const std::vector<std::size_t>& at) {
       // 1000:0000 is linear 10000h, below the image's start at E0000h. The damaged link belongs
       // to module 1, which is itself still whole, so modules 0 and 1 remain.
       putWord(image, at[1], 0);
       putWord(image, at[1] + 2, 0x1000);
     },
     [](const std::vector<std::size_t>&) {
       return std::string("module directory at 100h: a module header past the file");
     },
     2},
    {"PackedSizePastTheEnd",
     [](Bytes& image, const std::vector<std::size_t>& at) { putDword(image, at[2] + 12, 0x100000); },
     [](const std::vector<std::size_t>& at) {
       // 100000h bytes are eight times the whole image. The link to the next header is a separate
       // field and still good, so module 20h after the refused one is kept.
       return moduleNote(at[2], "packed data past the end of the file");
     },
     3},
    {"UnpackedSizePastItsData",
     [](Bytes& image, const std::vector<std::size_t>& at) { putDword(image, at[2] + 16, 0x10000); },
     [](const std::vector<std::size_t>& at) {
       // The module really unpacks to 8000h bytes. Asking for 10000h makes the decoder run out of
       // packed data halfway.
       return moduleNote(at[2], "LH5 data ends before its unpacked size");
     },
     3},
    {"UnpackedSizeBeyondAnyModule",
     [](Bytes& image, const std::vector<std::size_t>& at) { putDword(image, at[2] + 16, 0xFFFFFFFF); },
     [](const std::vector<std::size_t>& at) {
       // A size this large gets a note of its own, different from the one for data that runs out.
       return moduleNote(at[2], "unpacked size FFFFFFFFh too large");
     },
     3},
};

class BrokenModuleDirectory : public testing::TestWithParam<BrokenDirectory> {};

TEST_P(BrokenModuleDirectory, IsRefusedWithOneNoteKeepingTheSoundModules) {
  std::vector<std::size_t> at;
  Bytes image = versionedDirectoryImage(0x100, 0x400, usualModules(), at);
  GetParam().breakIt(image, at);
  const auto result = unpackFirmware(image);
  // Comparing the whole vector checks the wording and also that the damage causes no second note.
  EXPECT_EQ(result.notes, std::vector<std::string>{GetParam().note(at)});
  EXPECT_EQ(result.modules.size(), GetParam().modulesLeft);
}

INSTANTIATE_TEST_SUITE_P(Directory, BrokenModuleDirectory, testing::ValuesIn(brokenDirectories),
                         [](const testing::TestParamInfo<BrokenDirectory>& param) {
                           // GoogleTest builds the test's name from this text, so the names must
                           // be unique and hold only letters, digits and underscores.
                           return param.param.name;
                         });

// Modules of the dated forms: a dword total length, a dword unpacked size, LH5 data.
Bytes datedModule(const Bytes& data) {
  const Bytes packed = lh5Encode(data);
  Bytes module;
  // The total length counts the two dwords as well, hence the 8 added to the packed size.
  appendDword(module, static_cast<std::uint32_t>(packed.size() + 8));
  appendDword(module, static_cast<std::uint32_t>(data.size()));
  module.insert(module.end(), packed.begin(), packed.end());
  return module;
}

// ASSERT_LE needs a function returning void. When it fails it leaves this function before the
// copy, but the calling test goes on.
void put(Bytes& image, std::size_t at, const Bytes& bytes) {
  ASSERT_LE(at + bytes.size(), image.size());
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// The dated chain carries no load addresses. The third module is 34816 = 8800h bytes long, and
// ending at 100000h it starts at F7800h; the table at 6C01h then lies at FE401h.
TEST(DatedChain, TheThirdModuleIsTheTopOfF000) {
  const std::vector<Bytes> modules{codeLikeBytes(0x4000, 4), codeLikeBytes(0x2000, 5),
                                   withTable(34816, 0x6C01, 6)};
  Bytes image = codeLikeBytes(imageSize, 22);
  const std::size_t markerAt = 0x1000;
  Bytes chain;
  appendText(chain, std::string(firmware::directoryMarker) + "07/25/94");
  std::vector<std::size_t> at;
  for (const Bytes& m : modules) {
    // Taken before the module is appended, so it is the offset of the module's length dword.
    at.push_back(markerAt + chain.size());
    const Bytes packed = datedModule(m);
    chain.insert(chain.end(), packed.begin(), packed.end());
  }
  // A zero length ends the chain. Without it the filler that follows would be read as another
  // module's length.
  appendDword(chain, 0);
  put(image, markerAt, chain);

  const auto result = unpackFirmware(image);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.modules[i].format, ContainerFormat::datedChain);
    EXPECT_EQ(result.modules[i].fileOffset, at[i]);
    EXPECT_EQ(result.modules[i].bytes, modules[i]);
    // These modules have no id, so they are named by their place in the chain, counting from 1.
    EXPECT_EQ(result.modules[i].module, std::to_string(i + 1));
  }
  EXPECT_EQ(tableAddress(result.modules[2]), 0xFE401u);

  // A module whose length runs past the image ends the chain with one note.
  putDword(image, at[1], 0x7FFF0);
  const auto broken = unpackFirmware(image);
  EXPECT_EQ(broken.notes, std::vector<std::string>{"dated-chain module 2 at " + firmware::hexText(at[1]) +
                                                   ": packed data past the end of the file"});
  // The third module can be found only through the second one's length, so one bad length loses
  // both and leaves the first.
  EXPECT_EQ(broken.modules.size(), 1u);
}

// The second packed module is 37120 = 9100h bytes long; ending at 100000h it starts at F6F00h, and
// its table at 7501h lies at FE401h. Entry zero points at plain filler and yields neither a module
// nor a note.
TEST(DatedDirectory, EntryTwoIsTheTopOfF000AndEntryZeroIsRawCode) {
  const std::vector<Bytes> modules{codeLikeBytes(0x3000, 7), withTable(37120, 0x7501, 8),
                                   codeLikeBytes(0x1000, 9)};
  Bytes image = codeLikeBytes(imageSize, 23);
  const std::size_t markerAt = 0x1000;
  Bytes directory;
  appendText(directory, std::string(firmware::directoryMarker) + "10/10/94");
  appendWord(directory, 4);
  appendWord(directory, 0x81);
  const std::vector<std::uint8_t> ids{0x01, 0x02, 0x03, 0x04};
  std::vector<std::size_t> offsets{0x100};  // raw code
  Bytes body;
  for (const Bytes& m : modules) {
    // Offsets count from the marker, not from the image's start, and are stored as words, so the
    // modules must begin within 64 KiB of it.
    offsets.push_back(0x200 + body.size());
    const Bytes packed = datedModule(m);
    body.insert(body.end(), packed.begin(), packed.end());
    // Pads to an even length so that the next module starts at an even offset.
    body.resize((body.size() + 1) & ~std::size_t{1}, 0);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    appendWord(directory, static_cast<std::uint32_t>(offsets[i]));
    directory.push_back(ids[i]);
    directory.push_back(0);
  }
  put(image, markerAt, directory);
  put(image, markerAt + 0x200, body);

  const auto result = unpackFirmware(image);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.modules[i].format, ContainerFormat::datedDirectory);
    // Entry 0 is the raw code, so result i belongs to entry i + 1.
    EXPECT_EQ(result.modules[i].fileOffset, markerAt + offsets[i + 1]);
    EXPECT_EQ(result.modules[i].bytes, modules[i]);
    EXPECT_EQ(result.modules[i].id, ids[i + 1]);
  }
  EXPECT_EQ(result.modules[1].module, "03h");
  EXPECT_EQ(tableAddress(result.modules[1]), 0xFE401u);

  putDword(image, markerAt + offsets[2], 0x1FFF0);
  const auto broken = unpackFirmware(image);
  EXPECT_EQ(broken.notes, std::vector<std::string>{"dated-directory module 03h at " +
                                                   firmware::hexText(markerAt + offsets[2]) +
                                                   ": packed data past the end of the file"});
  // Entries have offsets of their own, so unlike in the chain the module after the damaged one is
  // still found.
  EXPECT_EQ(broken.modules.size(), 2u);
}

}  // namespace
}  // namespace fdpt::test
