#pragma once
// The fuzz checks of the unpacking: one per decoder and one per container reader. Each takes
// the fuzz input as it is (a decoder's first two bytes are the size asked for).
#include <cstddef>
#include <cstdint>

namespace fdpt::fuzz {

void checkLzss(const std::uint8_t* data, std::size_t size);
void checkLzari(const std::uint8_t* data, std::size_t size);
void checkLh5(const std::uint8_t* data, std::size_t size);
void checkNibbleLzDecoder(const std::uint8_t* data, std::size_t size);

void checkLhaMembers(const std::uint8_t* data, std::size_t size);
void checkModuleDirectories(const std::uint8_t* data, std::size_t size);
void checkLh5Streams(const std::uint8_t* data, std::size_t size);
void checkBcp(const std::uint8_t* data, std::size_t size);
void checkNibbleLzModules(const std::uint8_t* data, std::size_t size);
void checkRecoverySet(const std::uint8_t* data, std::size_t size);
void checkNestedRecoverySets(const std::uint8_t* data, std::size_t size);

}  // namespace fdpt::fuzz
