#pragma once
// The decoded bytes the workers of a run hold at once. A file may decode up to its own budget
// (maxUnpackedTotal), which the run cannot know before it reads it; were every worker's file to
// take all of it, a run of many cores would hold that much for each core. So each worker has a
// share of one file's budget that it decodes without waiting, and one worker at a time may pass
// its share, up to its file's whole budget; another that would pass its share waits until that
// worker's file is done. The run holds so at most twice a file's budget in decoded bytes,
// whatever the files; a file that needs all of its budget still runs; and the worker past its
// share never waits, so that every wait ends.
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "firmware/decoding_room.h"

namespace fdpt {

// One worker's hold while it works on one file.
struct DecodingHold {
  std::size_t held = 0;
  bool pastShare = false;
};

// The decisions alone, with no threads: the caller holds the lock.
class DecodingShares {
 public:
  explicit DecodingShares(std::size_t share) : share_(share) {}

  // False when `hold` must wait for another worker's file to be done before taking `bytes`.
  bool take(DecodingHold& hold, std::size_t bytes);
  // Takes `bytes` where that changes nothing the holds share (within the hold's share, or past
  // it already), without the lock: nearly every module of every file. False when take must
  // decide.
  bool takeOwn(DecodingHold& hold, std::size_t bytes) const;
  // The hold's file is done: what it held is free.
  void giveBack(DecodingHold& hold);

 private:
  const std::size_t share_;
  bool passed_ = false;  // by one hold
};

// The shares of the threads of a run.
class DecodingBudget {
 public:
  explicit DecodingBudget(std::size_t share) : shares_(share) {}

  // Holds a share for the file worked on in its lifetime, on the thread that makes it: what
  // the file decodes on that thread is taken from the share, and given back at the end.
  class Turn final : public firmware::DecodingRoom {
   public:
    explicit Turn(DecodingBudget& budget);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    void take(std::size_t bytes) override;

   private:
    DecodingBudget& budget_;
    DecodingHold hold_;
  };

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  DecodingShares shares_;
};

}  // namespace fdpt
