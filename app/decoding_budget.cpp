/*
 * Limits decoding by letting one hold at a time go past its share; a Turn offers itself as the
 * decoding room, waits in take, and frees the pass when destroyed.
 */
#include "app/decoding_budget.h"

namespace fdpt {

bool DecodingShares::takeOwn(DecodingHold& hold, std::size_t bytes) const {
  // With a share of 100, 60 held and 50 asked, 110 is too much and take must decide.
  if (!hold.pastShare && hold.held + bytes > share_) return false;
  hold.held += bytes;
  return true;
}

bool DecodingShares::take(DecodingHold& hold, std::size_t bytes) {
  if (takeOwn(hold, bytes)) return true;
  if (passed_) return false;
  passed_ = true;
  hold.pastShare = true;  // bounded by its file's own budget from now on
  hold.held += bytes;
  return true;
}

void DecodingShares::giveBack(DecodingHold& hold) {
  if (hold.pastShare) passed_ = false;
  hold = {};
}

DecodingBudget::Turn::Turn(DecodingBudget& budget) : budget_(budget) { firmware::useDecodingRoom(this); }

// A hold within its share touched nothing another worker waits for.
DecodingBudget::Turn::~Turn() {
  firmware::useDecodingRoom(nullptr);
  if (!hold_.pastShare) return;
  std::lock_guard lock(budget_.mutex_);
  budget_.shares_.giveBack(hold_);
  budget_.changed_.notify_all();
}

void DecodingBudget::Turn::take(std::size_t bytes) {
  // Needs no lock: it reads the constant share_ and changes only this Turn's hold.
  if (budget_.shares_.takeOwn(hold_, bytes)) return;
  std::unique_lock lock(budget_.mutex_);
  budget_.changed_.wait(lock, [&] { return budget_.shares_.take(hold_, bytes); });
}

}  // namespace fdpt
