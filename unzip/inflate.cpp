// Which raw inflater the engine takes (inflate.h). TL_INFLATE_ISAL is set
// for this file alone when the build has ISA-L (TL_INFLATE=isal).
#include <atomic>

#include "unzip/inflate.h"
#include "unzip/inflate_kinds.h"

namespace tl::unzip {

namespace {

#ifdef TL_INFLATE_ISAL
constexpr InflaterKind kBuildKind = InflaterKind::isal;
#else
constexpr InflaterKind kBuildKind = InflaterKind::zlib;
#endif

std::atomic<InflaterKind> engineKind{kBuildKind};

}  // namespace

bool HasInflater(InflaterKind kind) { return kind == InflaterKind::zlib || kind == kBuildKind; }

std::unique_ptr<RawInflater> MakeInflater(InflaterKind kind) {
  std::unique_ptr<RawInflater> inflater;
#ifdef TL_INFLATE_ISAL
  if (kind == InflaterKind::isal) inflater = MakeIsalInflater();
#endif
  if (kind == InflaterKind::zlib) inflater = MakeZlibInflater();
  if (inflater) inflater->Reset();
  return inflater;
}

InflaterKind EngineInflaterKind() { return engineKind.load(); }

bool SetEngineInflaterKind(InflaterKind kind) {
  if (!HasInflater(kind)) return false;
  engineKind.store(kind);
  return true;
}

std::unique_ptr<RawInflater> MakeEngineInflater() { return MakeInflater(EngineInflaterKind()); }

}  // namespace tl::unzip
