// Pragmas that silence, around the code where they arise, warnings that GCC 12 gives where nothing
// is wrong; other compilers, and other versions of GCC, see no pragma.
// - -Wrestrict on the concatenation of a text and a temporary std::string ("." + s.substr(1)):
//   libstdc++'s insert is taken for an overlapping copy (GCC bug 105651).
// - -Wmaybe-uninitialized inside avx512fintrin.h, whose intrinsics start their results from
//   deliberately undefined vectors (GCC bug 105593).
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#define PARLIX_GCC12_PRAGMA(text) _Pragma(#text)
#define PARLIX_GCC12_FALSE_POSITIVE(warning) \
  _Pragma("GCC diagnostic push") PARLIX_GCC12_PRAGMA(GCC diagnostic ignored warning)
#define PARLIX_GCC12_FALSE_POSITIVE_END _Pragma("GCC diagnostic pop")
#else
#define PARLIX_GCC12_FALSE_POSITIVE(warning)
#define PARLIX_GCC12_FALSE_POSITIVE_END
#endif
