#include "firmware/decoding_room.h"

namespace fdpt::firmware {

namespace {

thread_local DecodingRoom* threadRoom = nullptr;

}  // namespace

void useDecodingRoom(DecodingRoom* room) { threadRoom = room; }

void takeDecodingRoom(std::size_t bytes) {
  if (threadRoom != nullptr) threadRoom->take(bytes);
}

}  // namespace fdpt::firmware
