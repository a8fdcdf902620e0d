/*
 * Translates the outcome of the PPMd decoder into the extractor's result kinds. Finishing or
 * stopping early maps to a plain result, and broken input to a data error. Header, method and
 * memory problems become refusals whose detail text is built from the header that Decode fills in.
 */
#include "unzip/extra/ppmd.h"

#include <string>

#include "unzip/ppmd/ppmd.h"

namespace tl::extra {

namespace {

constexpr int kUnsupportedMethod = 25326;

}  // namespace

Result DecodePpmd(const tl::DecoderIo& io, const Entry& entry) {
  tl::ppmd::Header h;
  Result r;
  // Decode fills h as it reads the header, so the refusals below can name its order, restoration
  // method or memory size.
  switch (tl::ppmd::Decode(io, entry.unpackedSize, tl::ppmd::kMaxMemoryMB, &h)) {
    case tl::ppmd::Status::Done:
      return r;
    case tl::ppmd::Status::DataError:
    case tl::ppmd::Status::InputEnded:
      r.kind = Result::DataError;
      return r;
    case tl::ppmd::Status::WriteShort:
    case tl::ppmd::Status::Cancelled:
      r.kind = Result::Stopped;
      return r;
    case tl::ppmd::Status::BadHeader:
      // An order still at 0 is reported as a header cut short; any other value is named as the
      // model order.
      return Refuse(kCorruptInput,
                    h.order == 0 ? "PPMd header cut short" : "PPMd model order " + std::to_string(h.order));
    case tl::ppmd::Status::Unsupported:
      return Refuse(kUnsupportedMethod, "PPMd restoration method " + std::to_string(h.restoreMethod) +
                                            (h.restoreMethod == 2 ? " (freeze)" : ""));
    case tl::ppmd::Status::OverMemoryCap:
      return Refuse(kOutOfMemory, "PPMd model of " + std::to_string(h.memoryMB) + " MiB (limit " +
                                      std::to_string(tl::ppmd::kMaxMemoryMB) + " MiB)");
    case tl::ppmd::Status::OutOfMemory:
      return Refuse(kOutOfMemory, "PPMd model of " + std::to_string(h.memoryMB) + " MiB");
  }
  // Only a status outside the listed cases reaches this point, and it counts as a data error.
  r.kind = Result::DataError;
  return r;
}

}  // namespace tl::extra
