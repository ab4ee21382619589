// The program's code as its link lays it out: the functions of a short run lie together in
// the section the link puts ahead of the rest (app/hot_path.ld), so that such a run touches a
// few pages of code; a link without it, or a list that no longer names them, spreads them out.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fdpt {
namespace {

struct Range {
  std::uint64_t start = 0;
  std::uint64_t end = 0;  // exclusive
};

// The sections and function symbols of an ELF file of this machine's class, by name.
struct ProgramImage {
  std::map<std::string, Range> sections;
  std::map<std::string, std::uint64_t> functions;
};

template <class T>
T readAt(const std::vector<char>& bytes, std::uint64_t offset) {
  T value{};
  if (offset + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof(T));
  return value;
}

std::string nameAt(const std::vector<char>& bytes, std::uint64_t offset) {
  if (offset >= bytes.size()) return {};
  return std::string(bytes.data() + offset, ::strnlen(bytes.data() + offset, bytes.size() - offset));
}

std::optional<ProgramImage> readProgram(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto header = readAt<Elf64_Ehdr>(bytes, 0);
  if (bytes.size() < sizeof header || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64)
    return std::nullopt;
  std::vector<Elf64_Shdr> sections;
  for (unsigned i = 0; i < header.e_shnum; ++i)
    sections.push_back(readAt<Elf64_Shdr>(bytes, header.e_shoff + std::uint64_t{i} * header.e_shentsize));
  if (header.e_shstrndx >= sections.size()) return std::nullopt;
  ProgramImage image;
  for (const auto& section : sections)
    image.sections[nameAt(bytes, sections[header.e_shstrndx].sh_offset + section.sh_name)] = {
        section.sh_addr, section.sh_addr + section.sh_size};
  for (const auto& table : sections) {
    if (table.sh_type != SHT_SYMTAB || table.sh_link >= sections.size()) continue;
    for (std::uint64_t at = 0; at + sizeof(Elf64_Sym) <= table.sh_size; at += sizeof(Elf64_Sym)) {
      const auto symbol = readAt<Elf64_Sym>(bytes, table.sh_offset + at);
      if (ELF64_ST_TYPE(symbol.st_info) == STT_FUNC)
        image.functions[nameAt(bytes, sections[table.sh_link].sh_offset + symbol.st_name)] = symbol.st_value;
    }
  }
  return image;
}

TEST(ProgramLayout, CodeOfAScriptedRunLiesAheadOfTheRest) {
  const std::optional<ProgramImage> image = readProgram(FDPT_BINARY);
  ASSERT_TRUE(image) << FDPT_BINARY << " is not an ELF file of this machine";
  ASSERT_EQ(image->sections.count(".text.hot_path"), 1u) << "the link did not place the hot path";
  const Range hot = image->sections.at(".text.hot_path");
  const Range rest = image->sections.at(".text");
  EXPECT_LT(hot.end, rest.end);
  // The ending code every run executes, which the link would put alone after the rest.
  EXPECT_LT(image->sections.at(".fini").start, rest.start);
  // The start, the dialogue and its output to a stream: functions every such run executes,
  // each called from other files, so that every build keeps them under these names.
  for (const char* name :
       {"main", "_ZN4fdpt16parseCommandLineEiPKPKc", "_ZN4fdpt11runDialogueERNS_7ConsoleERNS_12MemorySourceE",
        "_ZN4fdpt7putTextERNS_7ConsoleESt17basic_string_viewIcSt11char_traitsIcEE",
        "_ZN4fdpt14StreamRenderer12cellsWrittenEiiSt17basic_string_viewIcSt11char_traitsIcEE"}) {
    const auto found = image->functions.find(name);
    ASSERT_NE(found, image->functions.end()) << name << " is not a function of the program";
    EXPECT_TRUE(found->second >= hot.start && found->second < hot.end)
        << name << " lies outside the hot path; bench/hot_path.py writes the list again";
  }
}

// The small zeroed objects, which every run writes, lie on the page that the end of the
// initialised data dirties anyway; a large one among them would spread them over pages that
// each cost a fault.
TEST(ProgramLayout, SmallZeroedObjectsShareTheLastPageOfTheData) {
  const std::optional<ProgramImage> image = readProgram(FDPT_BINARY);
  ASSERT_TRUE(image) << FDPT_BINARY << " is not an ELF file of this machine";
  ASSERT_EQ(image->sections.count(".bss.large"), 1u) << "the link did not put the large zeroed objects apart";
  const Range data = image->sections.at(".data");
  const Range small = image->sections.at(".bss");
  constexpr std::uint64_t page = 4096;
  EXPECT_GE(small.start, data.end);
  EXPECT_EQ((small.end - 1) / page, (data.end - 1) / page)
      << "the small zeroed objects spread past the data's last page; bench/hot_path.py writes the list again";
  EXPECT_GE(image->sections.at(".bss.large").start, small.end);
}

}  // namespace
}  // namespace fdpt
