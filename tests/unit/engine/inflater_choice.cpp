// TL_TEST_INFLATER=zlib|isal runs the engine's Deflate entries through that
// raw inflater (unzip/inflate.h): ctest registers the Deflate cases a second
// time on zlib's in a build that decodes with ISA-L, so both stay tested.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "unzip/inflate.h"

namespace {

[[maybe_unused]] const bool chosen = [] {
  const char* want = std::getenv("TL_TEST_INFLATER");
  if (!want || !*want) return false;
  const std::string kind = want;
  if ((kind != "zlib" && kind != "isal") ||
      !tl::unzip::SetEngineInflaterKind(kind == "isal" ? tl::unzip::InflaterKind::isal : tl::unzip::InflaterKind::zlib)) {
    std::fprintf(stderr, "TL_TEST_INFLATER=%s: no such inflater in this build\n", want);
    std::exit(2);
  }
  return true;
}();

}  // namespace
