#pragma once
// The searchers of <functional> for a C++ library that keeps them in std::experimental still
// (the LLVM 14 one of Debian's emscripten), so that the unpacking builds for the page as it is.
#include <functional>
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
#include <experimental/functional>
namespace std {
using experimental::boyer_moore_horspool_searcher;
}  // namespace std
#endif
