// The facade's streams: its archive sources other than a path (a block of
// the caller's memory, read in place, and the caller's own Source) and the
// caller's vector an entry is read into.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "unzip/archive.h"
#include "unzip/streams.h"

namespace tl::unzip {

// Read-only: writing to the archive's bytes is refused.
class TMemoryViewStream32 : public TStream32 {
 public:
  TMemoryViewStream32(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  int64_t Read(void* buf, int64_t n) override {
    if (n <= 0 || pos_ >= static_cast<int64_t>(size_)) return 0;
    const int64_t k = std::min<int64_t>(n, static_cast<int64_t>(size_) - pos_);
    std::memcpy(buf, data_ + pos_, static_cast<size_t>(k));
    pos_ += k;
    return k;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? pos_ : static_cast<int64_t>(size_);
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) return -1;
    pos_ = base + offset;
    return pos_;
  }
  int64_t Size() override { return static_cast<int64_t>(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  int64_t pos_ = 0;
};

// Over the caller's Source; a short or failed read ends the data there, as
// for a file.
class TSourceStream32 : public TStream32 {
 public:
  explicit TSourceStream32(Source& source) : source_(source) {}
  int64_t Read(void* buf, int64_t n) override {
    const int64_t got = n > 0 ? source_.Read(buf, n) : 0;
    return got > 0 ? std::min(got, n) : 0;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    return source_.Seek(offset, origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END);
  }
  int64_t Size() override { return source_.Size(); }

 private:
  Source& source_;
};

// Appends to the caller's vector: an entry read into memory is written
// there directly, never copied afterwards.
class TVectorStream32 : public TStream32 {
 public:
  explicit TVectorStream32(std::vector<uint8_t>& data) : data_(data) {}
  void Reserve(int64_t n) { data_.reserve(static_cast<size_t>(n)); }
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* buf, int64_t n) override {
    if (n <= 0) return 0;
    const uint8_t* p = static_cast<const uint8_t*>(buf);
    data_.insert(data_.end(), p, p + n);
    return n;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    return origin == soCurrent && offset == 0 ? static_cast<int64_t>(data_.size()) : -1;
  }
  int64_t Size() override { return static_cast<int64_t>(data_.size()); }

 private:
  std::vector<uint8_t>& data_;
};

}  // namespace tl::unzip
