// The device reader on a regular file standing in for /dev/mem: every page it needs mapped once,
// read-only and shared; a page that cannot be mapped read instead; one that neither gives read
// as FFh and named, once, in the note for the run's end.
#include "bios/mapped_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "support/process.h"

namespace fdpt {
namespace {

constexpr std::uint32_t memoryBytes = 0x110000;  // every page a far address reaches

// Distinct bytes on every page, so that a byte from the wrong place shows.
std::uint8_t patternAt(std::uint32_t linear) {
  return static_cast<std::uint8_t>(linear * 7 + (linear >> 12) + 1);
}

std::string patternedMemory() {
  std::string bytes(memoryBytes, '\0');
  for (std::uint32_t linear = 0; linear < memoryBytes; ++linear)
    bytes[linear] = static_cast<char>(patternAt(linear));
  return bytes;
}

FarAddress at(std::uint32_t linear) {
  return linear < 0x100000
             ? FarAddress{static_cast<std::uint16_t>(linear >> 4), static_cast<std::uint16_t>(linear & 15)}
             : FarAddress{0xFFFF, static_cast<std::uint16_t>(linear - 0xFFFF0)};
}

// The calls as the device sees them. Mapping fails for the pages in `unmappable`, with
// `mapError`; reading fails at the pages in `unreadable` with `readError` (0: the device ends).
struct Device {
  static inline std::uint32_t pageSize = static_cast<std::uint32_t>(::sysconf(_SC_PAGESIZE));
  static inline std::set<std::uint32_t> unmappable, unreadable;
  static inline int mapError = ENODEV, readError = EPERM;
  static inline std::uint32_t shortReadAt = 0;  // a read of this page gives only its first half
  // Pages whose mapping is made but faults when touched, as /dev/zero's beyond its first.
  static inline std::set<std::uint32_t> faulting;
  // Pages with nothing to read yet, as /dev/kmsg after its last message: a read waits, unless
  // the descriptor does not (then EAGAIN). A wait is noted here instead of made.
  static inline std::set<std::uint32_t> waiting;
  static inline bool waited = false;
  struct Mapping {
    std::size_t length;
    int protection, flags;
    off_t offset;
  };
  static inline std::vector<Mapping> mappings;
  static inline std::vector<off_t> reads;
  static inline int unmapped = 0;

  static void reset() {
    unmappable.clear();
    unreadable.clear();
    mapError = ENODEV;
    readError = EPERM;
    shortReadAt = 0;
    faulting.clear();
    waiting.clear();
    waited = false;
    mappings.clear();
    reads.clear();
    unmapped = 0;
  }
  static std::uint32_t pageOf(off_t offset) { return static_cast<std::uint32_t>(offset) / pageSize; }

  static void* map(void* address, std::size_t length, int protection, int flags, int fd, off_t offset) {
    mappings.push_back({length, protection, flags, offset});
    if (unmappable.count(pageOf(offset))) {
      errno = mapError;
      return MAP_FAILED;
    }
    if (faulting.count(pageOf(offset)))
      return ::mmap(address, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return ::mmap(address, length, protection, flags, fd, offset);
  }
  static int unmap(void* address, std::size_t length) {
    ++unmapped;
    return ::munmap(address, length);
  }
  static ssize_t readAt(int fd, void* bytes, std::size_t size, off_t offset) {
    reads.push_back(offset);
    const std::uint32_t page = pageOf(offset);
    if (unreadable.count(page)) {
      errno = readError;
      return readError ? -1 : 0;
    }
    if (waiting.count(page)) {
      if ((::fcntl(fd, F_GETFL) & O_NONBLOCK) == 0) waited = true;
      errno = EAGAIN;
      return -1;
    }
    if (shortReadAt && page == pageOf(shortReadAt)) {
      const std::size_t half = pageSize / 2, done = static_cast<std::size_t>(offset) % pageSize;
      if (done >= half) return 0;
      size = std::min(size, half - done);
    }
    return ::pread(fd, bytes, size, offset);
  }
  static DeviceCalls calls() { return DeviceCalls{map, unmap, readAt}; }
};

template <class Case>
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

class MappedDevice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { memory = new test::TemporaryFile(patternedMemory()); }
  static void TearDownTestSuite() { delete memory; }
  void SetUp() override { Device::reset(); }
  static const std::string& path() { return memory->path(); }
  static inline test::TemporaryFile* memory = nullptr;
};

TEST_F(MappedDevice, MapsEachPageItNeedsOnceReadOnlyAndShared) {
  const std::uint32_t page = Device::pageSize;
  {
    MappedDeviceMemory device(path(), Device::calls());
    for (std::uint32_t linear :
         {0u, 0x104u, 0x3FFu, page - 1, 0x9FC3Du, 0x9FC3Eu, 0xFFFFFu, 0x100000u, 0x10FFEFu, 0x104u})
      EXPECT_EQ(device.readByte(at(linear)), patternAt(linear)) << std::hex << linear;
    EXPECT_EQ(device.unreadableNote(), "");
    EXPECT_TRUE(Device::reads.empty());
    std::set<off_t> pages;
    for (const auto& mapping : Device::mappings) {
      EXPECT_EQ(mapping.length, page);
      EXPECT_EQ(mapping.protection, PROT_READ);
      EXPECT_EQ(mapping.flags, MAP_SHARED);
      EXPECT_EQ(mapping.offset % page, 0);
      EXPECT_TRUE(pages.insert(mapping.offset).second) << "mapped twice: " << mapping.offset;
    }
    const std::set<off_t> needed{0, 0x9F000 / page * page, 0xFF000 / page * page, 0x100000 / page * page,
                                 0x10F000 / page * page};
    EXPECT_EQ(pages, needed);
  }
  EXPECT_EQ(Device::unmapped, static_cast<int>(Device::mappings.size()));
}

TEST_F(MappedDevice, PageThatCannotBeMappedIsReadOnce) {
  Device::unmappable = {0, 0x9F000 / Device::pageSize};
  MappedDeviceMemory device(path(), Device::calls());
  for (std::uint32_t linear : {0u, 0x104u, 0x107u, 0x9FC3Du, 0x9FC4Du, 0x9FFFFu, 0xF0000u})
    EXPECT_EQ(device.readByte(at(linear)), patternAt(linear)) << std::hex << linear;
  EXPECT_EQ(Device::reads, (std::vector<off_t>{0, 0x9F000 / Device::pageSize * Device::pageSize}));
  EXPECT_EQ(device.unreadableNote(), "");
}

// A mapping that would end the run with SIGBUS is given up for a read of the page.
TEST_F(MappedDevice, PageWhoseMappingFaultsIsReadInstead) {
  const std::uint32_t page = Device::pageSize;
  Device::faulting = {0, 0xFF000 / page};
  const std::size_t readsBefore = Device::reads.size();
  {
    MappedDeviceMemory device(path(), Device::calls());
    for (std::uint32_t linear : {0u, 0x104u, 0xFE401u, 0xFFFFFu})
      EXPECT_EQ(device.readByte(at(linear)), patternAt(linear)) << std::hex << linear;
    EXPECT_EQ(device.unreadableNote(), "");
    EXPECT_EQ(Device::reads.size() - readsBefore, 2u);
  }
  EXPECT_EQ(Device::unmapped, static_cast<int>(Device::mappings.size()));
}

// /dev/zero itself: every mapping beyond its first page faults; every byte reads 0.
TEST(DeviceWithFaultingMappings, ZeroDeviceReadsAsZeros) {
  MappedDeviceMemory device("/dev/zero");
  for (std::uint32_t linear : {0u, 0x104u, 0x1000u, 0x9FC3Du, 0xFE401u, 0xFFFFFu, 0x10FFEFu})
    EXPECT_EQ(device.readByte(at(linear)), 0) << std::hex << linear;
  EXPECT_EQ(device.unreadableNote(), "");
}

// A device read never waits: what it has not got yet reads FFh and is named in the note.
TEST_F(MappedDevice, ReadThatWouldWaitIsAReadThatFailed) {
  if (Device::pageSize != 4096) GTEST_SKIP() << "the note is written for 4 KiB pages";
  Device::unmappable = {0, 0x9F};
  Device::waiting = {0x9F};
  MappedDeviceMemory device(path(), Device::calls());
  EXPECT_EQ(device.readByte(at(0x104)), patternAt(0x104));
  EXPECT_EQ(device.readByte(at(0x9FC3D)), 0xFF);
  EXPECT_FALSE(Device::waited);
  EXPECT_EQ(device.unreadableNote(), path() +
                                         ": could not read linear 9F000h-9FFFFh (mapping: No such device; "
                                         "reading: Resource temporarily unavailable); those bytes read FFh");
}

struct Refusal {
  const char* name;
  std::set<std::uint32_t> unreadablePages;  // beyond the one at 100000h, which never is
  std::vector<std::uint32_t> reads;
  std::string note;  // after the device's path
};

class RefusedPages : public MappedDevice, public ::testing::WithParamInterface<Refusal> {};

// The kernel refuses pages of RAM above the first megabyte both ways, as here.
TEST_P(RefusedPages, ReadAsFFhAndAreNamedOnceInTheNote) {
  if (Device::pageSize != 4096) GTEST_SKIP() << "the notes are written for 4 KiB pages";
  const Refusal& refusal = GetParam();
  Device::unmappable = Device::unreadable = refusal.unreadablePages;
  for (std::uint32_t page = 0x100; page < memoryBytes / 4096; ++page) {
    Device::unmappable.insert(page);
    Device::unreadable.insert(page);
  }
  Device::mapError = Device::readError = EPERM;
  Device::unreadable.erase(0x100);
  Device::shortReadAt = 0x100000;
  MappedDeviceMemory device(path(), Device::calls());
  std::size_t callsAfterFirstPass = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::uint32_t linear : refusal.reads) {
      const bool had = linear < 0x100800 && !refusal.unreadablePages.count(linear / 4096);
      EXPECT_EQ(device.readByte(at(linear)), had ? patternAt(linear) : 0xFF) << std::hex << linear;
    }
    if (pass == 0) callsAfterFirstPass = Device::mappings.size() + Device::reads.size();
  }
  EXPECT_EQ(Device::mappings.size() + Device::reads.size(), callsAfterFirstPass) << "a page is tried once";
  EXPECT_EQ(device.unreadableNote(), path() + refusal.note);
}

const std::string refused = "(mapping: Operation not permitted; reading: Operation not permitted)";

INSTANTIATE_TEST_SUITE_P(
    MappedDevice, RefusedPages,
    ::testing::Values(Refusal{"OnePage",
                              {},
                              {0x101000, 0x101FFF, 0x101800},
                              ": could not read linear 101000h-101FFFh " + refused +
                                  "; those bytes read FFh"},
                      Refusal{"AdjacentPagesAsOneRange",
                              {},
                              {0x102000, 0x101FFF, 0x10FFEF, 0x10EFFF},
                              ": could not read linear 101000h-102FFFh " + refused + ", 10E000h-10FFFFh " +
                                  refused + "; those bytes read FFh"},
                      Refusal{"TheRestOfAPageThatEnded",
                              {},
                              {0x1007FF, 0x100800, 0x100FFF},
                              ": could not read linear 100800h-100FFFh (mapping: Operation not permitted; "
                              "reading: the device ends there); those bytes read FFh"},
                      Refusal{"ALowPageAmongReadableOnes",
                              {0x9F},
                              {0x9EFFF, 0x9F000, 0x9FC3D, 0xA0000},
                              ": could not read linear 9F000h-9FFFFh " + refused + "; those bytes read FFh"}),
    caseName<Refusal>);

struct UnreadableTable {
  const char* name;
  int readError;
  std::string message;  // after the path
};

class UnreadableVectorTable : public MappedDevice, public ::testing::WithParamInterface<UnreadableTable> {};

TEST_P(UnreadableVectorTable, IsRefusedNamingTheDevice) {
  Device::unmappable = Device::unreadable = {0};
  Device::readError = GetParam().readError;
  try {
    MappedDeviceMemory device(path(), Device::calls());
    ADD_FAILURE() << "accepted";
  } catch (const MemoryOpenError& error) {
    EXPECT_EQ(error.what(), path() + GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    MappedDevice, UnreadableVectorTable,
    ::testing::Values(UnreadableTable{"ReadFails", EPERM, ": cannot read: Operation not permitted"},
                      UnreadableTable{"DeviceIsEmpty", 0, ": cannot read the interrupt vector table"}),
    caseName<UnreadableTable>);

}  // namespace
}  // namespace fdpt
