#pragma once

// What the processor the program runs on offers the wide searches. Read from what the C library
// found when the program started: asking the processor again costs a trap to the host on every
// question in a virtual machine, which a short run felt (about 0.1 ms of every start).
namespace fdpt::firmware {

struct VectorExtensions {
  bool avx2 = false;
  bool avx512bw = false;
};

VectorExtensions vectorExtensionsHere();

}  // namespace fdpt::firmware
