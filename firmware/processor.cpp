#include "firmware/processor.h"

#include <cstddef>  // brings in the C library's own definitions, __GLIBC__ among them

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
#define FDPT_FEATURES_FROM_LIBC 1
// The header is written for C: its one word that C++ lacks is C++'s own bool.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#endif

namespace fdpt::firmware {

VectorExtensions vectorExtensionsHere() {
#ifdef FDPT_FEATURES_FROM_LIBC
  // Active: the processor has it and the system saves its registers.
  return {CPU_FEATURE_ACTIVE(AVX2), CPU_FEATURE_ACTIVE(AVX512BW)};
#else
  return {};
#endif
}

}  // namespace fdpt::firmware
