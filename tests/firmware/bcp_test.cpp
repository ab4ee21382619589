// BCP images: the module chain walked back from the address BCPSYS gives, each module stored,
// LZSS, LZARI or LH5 and its data in fragments; the older `BC D6 F1` segments with the algorithm
// BCPCMP names; broken chains and modules refused with one note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/bytes.h"
#include "firmware/firmware.h"
#include "support/allocation_watch.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt::test {
namespace {

using firmware::Compression;
using firmware::ContainerFormat;
using firmware::unpackFirmware;

// 512 KiB, so file offset 0 lies at address FFF80000h and offset 7FFFFh at FFFFFFFFh. Chain and
// fragment links are stored as such addresses, while the expected results use file offsets.
constexpr std::size_t imageSize = 0x80000;
constexpr std::uint32_t imageBase = 0xFFF80000;  // the image ends at the top of 4 GiB

Bytes tableBytes() { return atTypeTableBytes(47); }

// The table's offset in the unpacked bytes, added to the reported load address, shows whether the
// module was placed correctly.
Bytes runtimeWithTable(std::size_t size, std::size_t tableAt) {
  Bytes bytes = codeLikeBytes(size, 51);
  place(bytes, tableAt, atTypeTable(47));
  return bytes;
}

// Whole lines of 42 characters are added until the size is reached, so the result is 6174 bytes, a
// little over 1800h.
Bytes textLikeStrings() {
  Bytes bytes;
  while (bytes.size() < 0x1800) appendText(bytes, "Press F1 to continue, DEL to enter SETUP\r\n");
  return bytes;
}

// Overwrites in place and never grows the image. A failed assertion leaves only this function, so
// the caller goes on with the image unchanged.
void put(Bytes& image, std::size_t at, const Bytes& bytes) {
  ASSERT_LE(at + bytes.size(), image.size());
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

// The records after BCPSEGMENT: BCPSYS (7Bh and more, the last module's address at +77h) and
// BCPCMP (the segments' algorithm at +11), then a zero length.
Bytes segmentList(std::uint32_t lastModule, std::uint8_t algorithm) {
  // The marker takes 10 bytes, so with the list at 1000h the BCPSYS record starts at 100Ah, the
  // offset that the notes about the chain give.
  Bytes list;
  appendText(list, "BCPSEGMENT");
  Bytes system(0x80, 0);
  std::copy_n("BCPSYS", 6, system.begin());
  system[6] = 4, system[7] = 1;
  // The record's own length, at +8 here and in BCPCMP; the next record starts that many bytes on.
  putWord(system, 8, 0x80);
  std::copy_n("07/04/98", 8, system.begin() + 0x0F);
  putDword(system, 0x77, lastModule);
  list.insert(list.end(), system.begin(), system.end());
  Bytes compression(0x10, 0);
  std::copy_n("BCPCMP", 6, compression.begin());
  putWord(compression, 8, 0x10);
  compression[11] = algorithm;
  list.insert(list.end(), compression.begin(), compression.end());
  // Ten zero bytes, enough for the length word at +8 of a further record to read as 0.
  appendDword(list, 0);
  appendDword(list, 0);
  appendWord(list, 0);
  return list;
}

// What one module of the chain is built from. The data is given unpacked and is also what
// unpacking must return.
struct ModuleSpec {
  char type;
  std::uint8_t compression;  // 0 stored, 2 LZARI, 3 LZSS, 5 LH5
  std::uint16_t loadSegment, loadOffset;
  Bytes data;
  std::size_t fragments;  // pieces after the first
};

// LZARI and LH5 data start with their unpacked size as a dword; stored and LZSS data do not. That
// dword counts as packed data, so it is included in the piece sizes that bcpImage writes.
Bytes packedFor(const ModuleSpec& m) {
  Bytes packed;
  if (m.compression == 2 || m.compression == 5)
    appendDword(packed, static_cast<std::uint32_t>(m.data.size()));
  const Bytes body = m.compression == 0   ? m.data
                     : m.compression == 2 ? lzariEncode(m.data)
                     : m.compression == 3 ? lzssEncode(m.data)
                                          : lh5Encode(m.data);
  packed.insert(packed.end(), body.begin(), body.end());
  return packed;
}

// An image with the places of its parts, so that tests can break a chosen field. headersAt has one
// entry for each module, in the order given; fragmentsAt is one flat list over all modules and
// leaves out the first pieces, which follow their headers.
struct BcpImage {
  Bytes image;
  std::vector<std::size_t> headersAt;
  std::vector<std::size_t> fragmentsAt;
};

// Modules from file offset 10000h on, each header pointing at the one before; the fragments of
// a module go to 60000h and on. The list at 1000h names the last.
BcpImage bcpImage(const std::vector<ModuleSpec>& modules) {
  BcpImage built{codeLikeBytes(imageSize, 52), {}, {}};
  std::size_t at = 0x10000, fragmentAt = 0x60000;
  // A zero link in the first module ends the walk back.
  std::uint32_t previous = 0;
  for (std::size_t n = 0; n < modules.size(); ++n) {
    const ModuleSpec& m = modules[n];
    const Bytes packed = packedFor(m);
    // Rounded down; the last fragment takes the rest. 100 bytes with two fragments split into 33,
    // 33 and 34.
    const std::size_t pieceSize = packed.size() / (m.fragments + 1);
    Bytes header;
    // Offsets in the header that the broken images rely on: the link at +0, the load offset at
    // +11, the load segment at +13, the unpacked size at +15, the first piece's size at +19, and
    // the data from +27.
    appendDword(header, previous);
    header.insert(header.end(), {0x00, 0x31, 0x31, static_cast<std::uint8_t>(n),
                                 static_cast<std::uint8_t>(m.type), 0x1B, m.compression});
    appendWord(header, m.loadOffset);
    appendWord(header, m.loadSegment);
    appendDword(header, static_cast<std::uint32_t>(m.data.size()));
    const std::size_t first = m.fragments ? pieceSize : packed.size();
    appendDword(header, static_cast<std::uint32_t>(first));
    // With fragments, the dword at +23 is the address of the first one; without, it repeats the
    // size of the only piece.
    appendDword(header, m.fragments ? imageBase + static_cast<std::uint32_t>(fragmentAt)
                                    : static_cast<std::uint32_t>(first));
    header.insert(header.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(first));
    put(built.image, at, header);
    for (std::size_t f = 1, from = first; f <= m.fragments; ++f) {
      const std::size_t length = f == m.fragments ? packed.size() - from : pieceSize;
      Bytes fragment;
      // A fragment has 9 bytes before its data: the next one's address, a zero byte and its length
      // at +5. Seven filler bytes follow. The next offset must be known before this header is
      // written, since the link comes first.
      const std::size_t next = fragmentAt + 9 + length + 7;
      appendDword(fragment, f == m.fragments ? 0 : imageBase + static_cast<std::uint32_t>(next));
      fragment.push_back(0);
      appendDword(fragment, static_cast<std::uint32_t>(length));
      fragment.insert(fragment.end(), packed.begin() + static_cast<std::ptrdiff_t>(from),
                      packed.begin() + static_cast<std::ptrdiff_t>(from + length));
      put(built.image, fragmentAt, fragment);
      built.fragmentsAt.push_back(fragmentAt);
      fragmentAt = next;
      from += length;
    }
    built.headersAt.push_back(at);
    previous = imageBase + static_cast<std::uint32_t>(at);
    // Moves on to the next multiple of 16 above the module's end, leaving at least one byte
    // between: an end at 10025h gives 10030h, and one at 10030h gives 10040h.
    at = (at + header.size() + 0x10) & ~std::size_t{0xF};
  }
  // Written last, because only now does `previous` hold the address of the last header.
  put(built.image, 0x1000, segmentList(previous, 1));
  return built;
}

// One module for each compression. Only the third has fragments, so fragmentsAt[0] and [1] both
// belong to it. Reported names join type and index, which makes them S0, B1, E2 and R3.
std::vector<ModuleSpec> usualModules() {
  return {{'S', 0, 0x000E, 0x0000, textLikeStrings(), 0},
          {'B', 2, 0x000F, 0x0000, runtimeWithTable(0x10000, 0xE401), 0},
          {'E', 3, 0x0000, 0x0000, codeLikeBytes(0x6000, 53), 2},
          {'R', 5, 0x000C, 0x8000, codeLikeBytes(0x4000, 54), 0}};
}

TEST(BcpModules, TheChainIsWalkedFromTheLastModuleWithEachCompression) {
  const auto modules = usualModules();
  const BcpImage built = bcpImage(modules);
  const auto result = unpackFirmware(built.image);
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 4u);
  const Compression compressions[] = {Compression::stored, Compression::lzari, Compression::lzss,
                                      Compression::lh5};
  // The walk starts at the last module, yet the results are expected in file order, the first
  // module first.
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.modules[i].format, ContainerFormat::bcp);
    EXPECT_EQ(result.modules[i].compression, compressions[i]);
    EXPECT_EQ(result.modules[i].fileOffset, built.headersAt[i]);
    EXPECT_EQ(result.modules[i].bytes, modules[i].data);
  }
  EXPECT_EQ(result.modules[1].module, "B1");
  // Segment 000Fh with offset 0 means address F0000h, and the table at E401h within the module
  // comes to FE401h.
  EXPECT_EQ(*result.modules[1].loadAddress + findBytes(result.modules[1].bytes, tableBytes()).value(),
            0xFE401u);
  // The segment word gives the bits from 16 up: 000Ch and 8000h make C8000h, not the C0h-based sum
  // of a real-mode segment.
  EXPECT_EQ(result.modules[3].loadAddress, 0xC8000u);
}

// Joining a module's fragments is decoding work as any other: the room the thread shares with
// others is asked for it before the pieces are joined, as for the module's bytes before they
// are decoded.
TEST(BcpModules, FragmentsAreAskedForBeforeTheyAreJoined) {
  const Bytes data = codeLikeBytes(0x30000, 56);
  const BcpImage built = bcpImage({{'E', 0, 0x0000, 0x0000, data, 1}});
  WatchingRoom room;
  const auto result = unpackFirmware(built.image);
  const std::vector<std::size_t> past = room.allocationsPastAsks(64 * 1024);
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules[0].bytes, data);
  ASSERT_EQ(room.asks.size(), 2u);  // the joining, then the module's bytes
  EXPECT_EQ(room.asks[0].bytes, data.size());
  EXPECT_EQ(past, std::vector<std::size_t>{})
      << "an allocation of " << room.asks[0].largestBefore << " bytes before the room was asked";
}

// One way to damage a good image. The note is a function because the offsets it names are known
// only once the image is built.
struct BrokenBcp {
  const char* name;
  void (*breakIt)(BcpImage& built);
  std::string (*note)(const BcpImage& built);
  std::size_t modulesLeft;
};

std::string at(std::size_t offset) { return " at " + firmware::hexText(offset) + ": "; }

const BrokenBcp brokenImages[] = {
    {"ChainLoops",
     [](BcpImage& b) {
       // B1 now points forward to R3. The walk takes R3, E2 and B1, then meets R3 again, so S0 is
       // not reached and three modules are left.
       putDword(b.image, b.headersAt[1], imageBase + static_cast<std::uint32_t>(b.headersAt[3]));
     },
     [](const BcpImage&) { return "BCP module chain" + at(0x100A) + "its chain of modules loops"; }, 3},
    {"PreviousIsNoHeader", [](BcpImage& b) { putDword(b.image, b.headersAt[2], imageBase + 0x20); },
     [](const BcpImage&) {
       return "BCP module chain" + at(0x100A) + "a module header that is not one, at address " +
              firmware::hexText(imageBase + 0x20);
     },
     2},
    {"FragmentPastTheEnd", [](BcpImage& b) { putDword(b.image, b.fragmentsAt[0] + 5, 0x100000); },
     [](const BcpImage& b) {
       return "BCP module E2" + at(b.headersAt[2]) + "a fragment past the end of the file";
     },
     3},
    {"FragmentsLoop",
     [](BcpImage& b) {
       putDword(b.image, b.fragmentsAt[1], imageBase + static_cast<std::uint32_t>(b.fragmentsAt[0]));
     },
     [](const BcpImage& b) { return "BCP module E2" + at(b.headersAt[2]) + "its fragments loop"; }, 3},
    {"LzariCutShort", [](BcpImage& b) { putDword(b.image, b.headersAt[1] + 19, 0x100); },
     [](const BcpImage& b) {
       return "BCP module B1" + at(b.headersAt[1]) + "LZARI data ends before its unpacked size";
     },
     3},
    {"Lh5CodeNoPrefixCode",
     [](BcpImage& b) { b.image[b.headersAt[3] + 27 + 4 + 2] = 0xFF; },  // 31 code-length codes of 19
     [](const BcpImage& b) {
       return "BCP module R3" + at(b.headersAt[3]) + "LH5 data ends before its unpacked size";
     },
     3},
    {"FirstPiecePastTheEnd", [](BcpImage& b) { putDword(b.image, b.headersAt[3] + 19, 0x7FFFFFFF); },
     [](const BcpImage& b) {
       return "BCP module R3" + at(b.headersAt[3]) + "packed data past the end of the file";
     },
     3},
};

class BrokenBcpImage : public testing::TestWithParam<BrokenBcp> {};

TEST_P(BrokenBcpImage, IsRefusedWithOneNote) {
  BcpImage built = bcpImage(usualModules());
  GetParam().breakIt(built);
  const auto result = unpackFirmware(built.image);
  // Comparing the whole list also catches a second note about the same fault.
  EXPECT_EQ(result.notes, std::vector<std::string>{GetParam().note(built)});
  EXPECT_EQ(result.modules.size(), GetParam().modulesLeft);
}

// Each case's name becomes part of its test's name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Bcp, BrokenBcpImage, testing::ValuesIn(brokenImages),
                         [](const testing::TestParamInfo<BrokenBcp>& param) { return param.param.name; });

// An older image: segments `BC D6 F1`, a word 0, the header length 12h, a byte, the segment,
// the sizes.
Bytes segment(std::uint16_t segmentWord, const Bytes& data, std::uint8_t algorithm) {
  Bytes packed;
  if (algorithm == 1) appendDword(packed, static_cast<std::uint32_t>(data.size()));
  const Bytes body = algorithm == 1 ? lzariEncode(data) : lzssEncode(data);
  packed.insert(packed.end(), body.begin(), body.end());
  Bytes header{'B', 'C', 0xD6, 0xF1, 0x00, 0x00, 0x12, 0x04};
  appendWord(header, segmentWord);
  appendDword(header, static_cast<std::uint32_t>(data.size()));
  appendDword(header, static_cast<std::uint32_t>(packed.size()));
  header.insert(header.end(), packed.begin(), packed.end());
  return header;
}

struct SegmentCase {
  const char* name;
  std::uint8_t algorithm;
  bool withList;  // without BCPCMP the algorithm is told by the data
};

class BcpSegments : public testing::TestWithParam<SegmentCase> {};

TEST_P(BcpSegments, TheTopSegmentHoldsTheTableAtF000E401) {
  Bytes image = codeLikeBytes(0x40000, 55);
  // The last module's address is 0, so the list names an algorithm but no chain of modules.
  if (GetParam().withList) put(image, 0x100, segmentList(0, GetParam().algorithm));
  const Bytes top = runtimeWithTable(0x2000, 0x401);
  const Bytes other = codeLikeBytes(0x3000, 56);
  const Bytes first = segment(0x6000, other, GetParam().algorithm);
  const Bytes second = segment(0x6800, top, GetParam().algorithm);
  put(image, 0x20000, first);
  // Directly after the first, with no gap, so the second segment starts exactly where the first
  // one's packed data ends.
  put(image, 0x20000 + first.size(), second);

  const auto result = unpackFirmware(image);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 2u);
  EXPECT_EQ(result.modules[0].format, ContainerFormat::bcpSegments);
  EXPECT_EQ(result.modules[0].bytes, other);
  // Only the segment at the top gets a load address.
  EXPECT_FALSE(result.modules[0].loadAddress);
  EXPECT_EQ(result.modules[1].module, "6800h");
  EXPECT_EQ(result.modules[1].compression,
            GetParam().algorithm == 1 ? Compression::lzari : Compression::lzss);
  // The segment word 6800h is not where the code runs. The 2000h bytes must end at 100000h, so
  // they load at FE000h, and the table at 401h comes to FE401h.
  EXPECT_EQ(*result.modules[1].loadAddress + findBytes(result.modules[1].bytes, tableBytes()).value(),
            0xFE401u);

  // The second segment's packed size becomes that of the whole image, so from its offset it must
  // run past the end. The first is untouched and adds no note.
  putDword(image, 0x20000 + first.size() + 14, 0x40000);
  const auto broken = unpackFirmware(image);
  EXPECT_EQ(broken.notes, std::vector<std::string>{"BCP segment 6800h" + at(0x20000 + first.size()) +
                                                   "packed data past the end of the file"});
}

// Each algorithm runs with and without the list; the unnamed cases must reach the same result from
// the data alone.
INSTANTIATE_TEST_SUITE_P(Bcp, BcpSegments,
                         testing::Values(SegmentCase{"Lzari", 1, true}, SegmentCase{"Lzss", 0, true},
                                         SegmentCase{"LzariUnnamed", 1, false},
                                         SegmentCase{"LzssUnnamed", 0, false}),
                         [](const testing::TestParamInfo<SegmentCase>& param) { return param.param.name; });

TEST(BcpSegmentsOfAnUnknownAlgorithm, AreRefusedWithOneNote) {
  Bytes image = codeLikeBytes(0x10000, 57);
  // The segment below is plain LZSS, which the LzssUnnamed case shows can be told from its data. A
  // named but unknown algorithm must still be refused, not replaced by such a guess.
  put(image, 0x100, segmentList(0, 7));
  put(image, 0x8000, segment(0xFE00, codeLikeBytes(0x2000, 58), 0));
  const auto result = unpackFirmware(image);
  EXPECT_TRUE(result.modules.empty());
  EXPECT_EQ(result.notes, std::vector<std::string>{"BCP segment FE00h" + at(0x8000) + "algorithm 7 unknown"});
}

// A real segment header, segment 6800h, unpacked 2000h, packed 172Eh; its data LZARI after the
// unpacked size, as its image's BCPCMP says, made as long as the header says.
TEST(BcpSegments, ARealHeaderIsReadAsItsFieldsSay) {
  const Bytes header{0x42, 0x43, 0xD6, 0xF1, 0x00, 0x00, 0x12, 0x04, 0x00,
                     0x68, 0x00, 0x20, 0x00, 0x00, 0x2E, 0x17, 0x00, 0x00};
  Bytes top = runtimeWithTable(0x2000, 0x401);
  std::fill(top.begin() + 0x1000, top.end(), 0);  // packed within the size the header gives
  Bytes data;
  appendDword(data, 0x2000);
  const Bytes packed = lzariEncode(top);
  data.insert(data.end(), packed.begin(), packed.end());
  ASSERT_LE(data.size(), 0x172Eu);
  data.resize(0x172E, 0xFF);
  Bytes image = codeLikeBytes(0x10000, 59);
  put(image, 0x100, segmentList(0, 1));
  put(image, 0x4000, header);
  put(image, 0x4000 + header.size(), data);

  const auto result = unpackFirmware(image);
  EXPECT_TRUE(result.notes.empty()) << result.notes.front();
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules[0].module, "6800h");
  EXPECT_EQ(result.modules[0].fileOffset, 0x4000u);
  EXPECT_EQ(result.modules[0].compression, Compression::lzari);
  EXPECT_EQ(result.modules[0].bytes, top);
  EXPECT_EQ(*result.modules[0].loadAddress + findBytes(result.modules[0].bytes, tableBytes()).value(),
            0xFE401u);

  // The header where its packed bytes would pass the file's end: found, and refused by its size.
  image.resize(0x4000 + header.size() + 0x1000);
  EXPECT_EQ(unpackFirmware(image).notes, std::vector<std::string>{"BCP segment 6800h" + at(0x4000) +
                                                                  "packed data past the end of the file"});
}

}  // namespace
}  // namespace fdpt::test
