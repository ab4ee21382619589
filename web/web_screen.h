#pragma once
// The console's screen drawn in the page: at every wait for a key and at the end of a run, the
// page redraws its grid from the screen model, with the cursor as the terminal shows it (a
// block in insert mode, else an underline). Tones sound through the page's audio.
#include "console/screen.h"

namespace fdpt {

class WebScreen final : public ScreenListener {
 public:
  explicit WebScreen(const Screen& screen) : screen_(screen) {}

  void draw() const;

  void tonePlayed(const Tone& tone) override;
  void aboutToWaitForKey() override { draw(); }

 private:
  const Screen& screen_;
};

}  // namespace fdpt
