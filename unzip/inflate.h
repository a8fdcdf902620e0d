// Raw Deflate decoding (RFC 1951, 32 KB window; ZIP method 8) behind one
// small interface, so that the engine takes the fastest inflater the build
// has: Intel's ISA-L where it is built in (several times zlib's speed on the
// same data), zlib's where it is not (the Windows builds: there is no mingw
// build of ISA-L). Deflate64 has a decoder of its own (deflate64/).
//
// The interface is zlib's stream interface cut down to what the engine uses,
// with zlib's result codes: next_in/avail_in and next_out/avail_out move as
// the decoder consumes and produces, total_in/total_out count since Reset().
#pragma once

#include <cstdint>
#include <memory>

namespace tl::unzip {

// zlib's values, which the engine's Deflate driver speaks.
enum InflateResult : int {
  kInflateOk = 0,            // progress was made
  kInflateStreamEnd = 1,     // the final block ended
  kInflateStreamError = -2,  // the decoder could not be set up
  kInflateDataError = -3,    // the data is no valid Deflate stream
  kInflateBufError = -5,     // no progress possible: input used up or output full
};

class RawInflater {
 public:
  virtual ~RawInflater() = default;

  // Starts a new stream; false when the decoder could not be set up (every
  // Inflate() then returns kInflateStreamError).
  virtual bool Reset() = 0;

  // Decodes as far as the input and the output allow. At kInflateStreamEnd,
  // total_in is exactly the stream's length, and next_in points at the
  // first byte after the stream where the caller went on in the same input
  // (each call's next_in where the last one left it): data after the stream
  // is never taken as part of it. Calls after the end return
  // kInflateStreamEnd again and move nothing.
  virtual int Inflate() = 0;

  // "zlib" or "isal".
  virtual const char* Name() const = 0;

  const uint8_t* next_in = nullptr;
  uint32_t avail_in = 0;
  uint8_t* next_out = nullptr;
  uint32_t avail_out = 0;
  uint64_t total_in = 0;
  uint64_t total_out = 0;
};

enum class InflaterKind { zlib, isal };

// Whether this build has the kind (zlib always).
bool HasInflater(InflaterKind kind);

// A decoder of that kind, already Reset(); null when the build lacks it.
std::unique_ptr<RawInflater> MakeInflater(InflaterKind kind);

// The kind the engine decodes method 8 with: the build's choice (TL_INFLATE)
// unless a program picked another one the build has. The tests pick zlib to
// run the engine's Deflate cases on both decoders in one build.
InflaterKind EngineInflaterKind();
bool SetEngineInflaterKind(InflaterKind kind);  // false when the build lacks it
std::unique_ptr<RawInflater> MakeEngineInflater();

}  // namespace tl::unzip
