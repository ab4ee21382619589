// One budget for the whole input, held with crafted files: notes past 20 said as one, modules
// and skipped containers past 1024 left undecoded, empty ones counted too, and a recovery set
// joined from a file decoded inside the file's 64 MiB, not a fresh budget of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/bytes.h"
#include "firmware/firmware.h"
#include "support/bios_images.h"
#include "support/firmware_encoders.h"

namespace fdpt::test {
namespace {

using firmware::unpackFirmware;

// The packed copyright text that starts a nibble-LZ chain, with the 3 bytes its last control
// takes after it.
Bytes copyrightModule() {
  const std::string text =
      "\xE0"
      "Copyright 1985-"
      "\x02\x04\xF0"
      "8 \x50\x68\x6F\x65\x6E\x69\x78 Techno"
      "\xD0"
      "logies Ltd.\r\n";
  Bytes module(text.begin(), text.end());
  module.push_back(0);
  return module;
}

std::string boundNote(std::size_t at) {
  return "module at " + firmware::hexText(at) +
         ": the last of the 1024 modules and skipped containers an input may give; what follows is not "
         "unpacked";
}

// A chain whose first module decodes and whose 2000 after it each fail (4 literals wanted, 1
// there): 20 notes, the module that reaches the bound, and one for the rest.
TEST(Budget, NotesPast20AreSaidAsOne) {
  Bytes image(0x10, 0xFF);
  const Bytes first = copyrightModule();
  appendWord(image, static_cast<std::uint32_t>(first.size()));
  image.insert(image.end(), first.begin(), first.end());
  const std::size_t failingAt = image.size();
  for (int i = 0; i < 2000; ++i) image.insert(image.end(), {0x02, 0x00, 0x30, 'a'});
  appendWord(image, 0);
  const auto result = unpackFirmware(image);
  ASSERT_EQ(result.modules.size(), 1u);
  ASSERT_EQ(result.notes.size(), 22u);
  for (std::size_t i = 0; i < 20; ++i)
    EXPECT_EQ(result.notes[i], "nibble-LZ module " + std::to_string(i + 1) + " at " +
                                   firmware::hexText(failingAt + 4 * i) +
                                   ": its data does not decode within its length");
  EXPECT_EQ(result.notes[20], boundNote(failingAt + 4 * 1022));
  EXPECT_EQ(result.notes[21], "and 1003 more like it");
}

// Stored members whose CRC is wrong, 2000 of them: each a note until the 1024th, which says the
// bound is reached; 20 notes said, then the bound's, then one for the 1004 left.
TEST(Budget, MembersThatFailTheirCrcGiveNotesWithinTheBound) {
  Bytes member = lhaMember(Bytes(16, 0x41), 0x4001, "bad", true);
  member[22 + 3] ^= 1;  // the CRC
  setLhaHeaderChecksum(member);
  Bytes image;
  for (int i = 0; i < 2000; ++i) image.insert(image.end(), member.begin(), member.end());
  const auto result = unpackFirmware(image);
  EXPECT_TRUE(result.modules.empty());
  ASSERT_EQ(result.notes.size(), 22u);
  EXPECT_EQ(result.notes[19], "LHA member 'bad' at " + firmware::hexText(19 * member.size()) +
                                  ": CRC of the unpacked data is wrong");
  EXPECT_EQ(result.notes[20], boundNote(1023 * member.size()));
  EXPECT_EQ(result.notes[21], "and 1004 more like it");
}

// Stored members of no bytes, which cost no decoding: each still one of the 1024.
TEST(Budget, EmptyModulesCountAgainstIt) {
  const Bytes member = lhaMember({}, 0x4001, "e", true);
  Bytes image;
  for (int i = 0; i < 2000; ++i) image.insert(image.end(), member.begin(), member.end());
  const auto result = unpackFirmware(image);
  ASSERT_EQ(result.modules.size(), 1024u);
  EXPECT_TRUE(result.modules.back().bytes.empty());
  EXPECT_EQ(result.notes, std::vector<std::string>{boundNote(1023 * member.size())});
}

// Three members that each decode 16 MiB and fail their CRC, in a one-piece recovery file: the
// file's own search takes 48 MiB, and its joined image, holding the same members, what is left.
TEST(Budget, ARecoverySetJoinedFromAFileSharesTheFilesBudget) {
  Bytes member = lhaMember(Bytes(16 * 1024 * 1024, 0), 0x4001, "big");
  member[22 + 3] ^= 1;  // the CRC
  setLhaHeaderChecksum(member);
  Bytes data;
  for (int i = 0; i < 3; ++i) data.insert(data.end(), member.begin(), member.end());
  const auto area = static_cast<std::uint32_t>((data.size() + 0xFFFF) & ~std::size_t{0xFFFF});
  data.resize(area, 0xFF);
  const auto result = unpackFirmware(recoverySetPiece(area, 0, true, "", data));
  ASSERT_EQ(result.modules.size(), 1u);
  EXPECT_EQ(result.modules[0].format, firmware::ContainerFormat::recoverySet);
  ASSERT_EQ(result.notes.size(), 6u) << testing::PrintToString(result.notes);
  for (std::size_t i = 0; i < 6; ++i)
    EXPECT_NE(result.notes[i].find(i < 3 ? "CRC of the unpacked data is wrong"
                                         : "unpacked size 1000000h too large"),
              std::string::npos)
        << result.notes[i];
}

}  // namespace
}  // namespace fdpt::test
