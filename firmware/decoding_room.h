#pragma once
// Room for decoded bytes, where several threads unpack files at once and what they hold
// together is bounded: before a module's bytes are decoded, the thread asks the room it was
// given for them, which may wait until another thread's file is done. A thread given none
// asks nothing.
#include <cstddef>

namespace fdpt::firmware {

class DecodingRoom {
 public:
  // `bytes` more are about to be decoded (for a module whose size is stored nowhere, were
  // just decoded) on the calling thread; returns once they may be held.
  virtual void take(std::size_t bytes) = 0;

 protected:
  ~DecodingRoom() = default;
};

// The calling thread's room from now on, or none (nullptr).
void useDecodingRoom(DecodingRoom* room);

// Asks the calling thread's room, if it has one, for `bytes`.
void takeDecodingRoom(std::size_t bytes);

}  // namespace fdpt::firmware
