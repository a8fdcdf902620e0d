// EntryReader: one entry's data pulled in the caller's pieces.
//
// The engine pushes what it decodes; a reader pulls. The run of the engine
// goes on a thread of its own, and the two hand over strictly: the engine
// writes straight into the buffer of the read() that waits for it and stops,
// inside that write, until the next read() comes. So the engine never runs
// (nor calls a callback) while the caller is outside read(), and no more
// memory is used than the engine's own block buffers.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "unzip/archive.h"
#include "unzip/archive_impl.h"

namespace tl::unzip {

struct EntryReader::Impl {
  Archive::Impl* owner = nullptr;
  int index = -1;
  std::thread worker;
  std::mutex m;
  std::condition_variable cv;
  // The read() that waits: its buffer and how much of it is filled.
  uint8_t* want = nullptr;
  size_t wantSize = 0, given = 0;
  bool requesting = false;
  bool started = false, finished = false, abandoned = false;
  tl::unzip::Result result;
  std::exception_ptr thrown;

  // Where the engine writes the entry.
  class HandOver : public TStream32 {
   public:
    explicit HandOver(Impl& r) : r_(r) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buf, int64_t n) override { return r_.Take(static_cast<const uint8_t*>(buf), n); }
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
      return origin == soCurrent && offset == 0 ? written_ : -1;
    }
    int64_t Size() override { return written_; }
    int64_t written_ = 0;

   private:
    Impl& r_;
  };
  HandOver out{*this};

  int64_t Take(const uint8_t* data, int64_t n) {
    std::unique_lock<std::mutex> lock(m);
    int64_t done = 0;
    while (done < n) {
      cv.wait(lock, [this] { return abandoned || (requesting && given < wantSize); });
      if (abandoned) {
        owner->z.SetCancel(true);  // this thread runs the engine: it may set its flag
        return n;
      }
      const size_t k = static_cast<size_t>(std::min<int64_t>(n - done, static_cast<int64_t>(wantSize - given)));
      std::memcpy(want + given, data + done, k);
      given += k;
      done += static_cast<int64_t>(k);
      if (given == wantSize) {
        requesting = false;
        cv.notify_all();
      }
    }
    out.written_ += n;
    // The engine waits here until the caller asks for more.
    cv.wait(lock, [this] { return abandoned || requesting; });
    if (abandoned) owner->z.SetCancel(true);
    return n;
  }

  void Work() {
    tl::unzip::Result r;
    std::exception_ptr e;
    try {
      const int only = index;
      r = owner->Run([this] { owner->z.Run(faUserStream, &out); }, [only](int i) { return i == only; });
    } catch (...) {
      e = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(m);
    result = std::move(r);
    thrown = e;
    finished = true;
    cv.notify_all();
  }
};

EntryReader::EntryReader(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EntryReader::EntryReader(EntryReader&&) noexcept = default;
EntryReader& EntryReader::operator=(EntryReader&& other) noexcept {
  if (this != &other) {
    EntryReader gone(std::move(*this));
    impl_ = std::move(other.impl_);
  }
  return *this;
}

EntryReader::~EntryReader() {
  if (!impl_ || !impl_->started) return;
  {
    std::lock_guard<std::mutex> lock(impl_->m);
    impl_->abandoned = true;
    impl_->cv.notify_all();
  }
  impl_->worker.join();
}

size_t EntryReader::read(void* buffer, size_t n) {
  Impl& r = *impl_;
  if (n == 0) return 0;
  std::unique_lock<std::mutex> lock(r.m);
  if (!r.started && !r.finished) {
    r.started = true;
    r.worker = std::thread([&r] { r.Work(); });
  }
  if (r.finished) {
    if (r.thrown) std::rethrow_exception(std::exchange(r.thrown, nullptr));
    return 0;
  }
  r.want = static_cast<uint8_t*>(buffer);
  r.wantSize = n;
  r.given = 0;
  r.requesting = true;
  r.cv.notify_all();
  r.cv.wait(lock, [&r] { return !r.requesting || r.finished; });
  r.requesting = false;
  r.want = nullptr;
  const size_t got = r.given;
  if (got == 0 && r.thrown) std::rethrow_exception(std::exchange(r.thrown, nullptr));
  return got;
}

const tl::unzip::Result& EntryReader::Result() const { return impl_->result; }

EntryReader Archive::OpenEntry(int index) {
  auto r = std::make_unique<EntryReader::Impl>();
  r->owner = impl_.get();
  r->index = index;
  if (!impl_->IsEntry(index)) {
    r->result = Impl::NoEntry(std::to_string(index));
    r->finished = true;
  }
  return EntryReader(std::move(r));
}

}  // namespace tl::unzip
