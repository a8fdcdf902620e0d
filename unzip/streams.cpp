/*
 * Byte streams for the extractor: files, memory and temporary files behind one Read, Write and
 * Seek interface. THandleStream32 keeps a logical position apart from the file's own and moves the
 * file only when a read or write needs it. It serves small reads from two read-ahead slots, which
 * writes and Close empty. TMemoryStream32 grows its vector on writes past the end,
 * TStreamHeaderList cuts entry names to 255 bytes, and TDecompTempStream deletes its temporary
 * file when destroyed.
 */
#include "unzip/streams.h"

#include <algorithm>
#include <cstring>

namespace tl::unzip {

namespace {
// Size of each read-ahead slot. A request of kSmallRead bytes or more bypasses the slots.
constexpr int64_t kReadAhead = 65536;
constexpr int64_t kSmallRead = 16384;
// A small read far from where the last read ahead ended (a local header
// checked on the way through the directory, past an entry of megabytes)
// fills its slot with this much only: the header and its name, not 64 KB
// that nothing reads.
constexpr int64_t kFarRead = 4096;
}  // namespace

TStream32::~TStream32() = default;

// Copies in 128 KB rounds, pumping messages and checking the cancel flag before each one. It stops
// at the end of src, on cancel or on a short write, and returns the bytes written. Example: 300000
// bytes take rounds of 131072, 131072 and 37856.
int64_t TStream32::CopyFrom(TStream32& src, int64_t count) {
  std::vector<uint8_t> buf(131072);
  int64_t done = 0;
  while (count > 0) {
    platform::ProcessMessages();
    if (pCancel && *pCancel) break;
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(buf.size()));
    int64_t r = src.Read(buf.data(), n);
    if (r <= 0) break;
    int64_t w = Write(buf.data(), r);
    done += w;
    count -= r;
    if (w < r) break;
  }
  return done;
}

void THandleStream32::Drop() {
  for (Slot& sl : slots_) sl.len = 0;
}

int64_t THandleStream32::Read(void* out, int64_t n) {
  if (n <= 0 || !file_.IsOpen()) return 0;
  auto* dst = static_cast<uint8_t*>(out);
  int64_t done = 0;
  while (done < n) {
    // Serve what a read-ahead slot holds.
    Slot* hit = nullptr;
    for (Slot& sl : slots_)
      if (sl.len > 0 && pos_ >= sl.start && pos_ < sl.start + sl.len) hit = &sl;
    if (hit) {
      int64_t take = std::min(n - done, hit->start + hit->len - pos_);
      std::memcpy(dst + done, hit->data.get() + (pos_ - hit->start), static_cast<size_t>(take));
      hit->used = ++tick_;
      done += take;
      pos_ += take;
      continue;
    }
    const int64_t rest = n - done;
    // Taken before any seek: a read starting where the last file read ended counts as sequential
    // and gets a full slot.
    const bool followsFile = filePos_ == pos_;
    if (filePos_ != pos_) {
      if (file_.Seek(pos_) < 0) return done;
      filePos_ = pos_;
    }
    // Large requests go straight to the file, also the tail of one that a
    // read-ahead slot only partly served: refilling a slot for that tail
    // would route every later chunk through a copy.
    if (rest >= kSmallRead || n >= kSmallRead) {
      int64_t r = file_.Read(dst + done, rest);
      filePos_ += r;
      pos_ += r;
      return done + r;
    }
    bool near = false;
    for (const Slot& sl : slots_)
      if (sl.len > 0 && pos_ >= sl.start + sl.len && pos_ - (sl.start + sl.len) < kReadAhead) near = true;
    // The least recently used slot is refilled; on a tie, slot 0.
    Slot& victim = slots_[0].used <= slots_[1].used ? slots_[0] : slots_[1];
    if (!victim.data) victim.data.reset(new uint8_t[kReadAhead]);
    // Example: with a slot ending at 100000, a small read at 150000 is near and fills 64 KB, while
    // one at 5000000 fills only 4 KB.
    int64_t r = file_.Read(victim.data.get(), near || followsFile ? kReadAhead : kFarRead);
    filePos_ += r;
    victim.start = pos_;
    victim.len = r;
    victim.used = ++tick_;
    if (r <= 0) return done;
  }
  return done;
}

int64_t THandleStream32::Write(const void* buf, int64_t n) {
  if (n <= 0 || !file_.IsOpen()) return 0;
  // Slots are emptied first so no later read sees bytes from before this write.
  Drop();
  if (filePos_ != pos_) {
    if (file_.Seek(pos_) < 0) return 0;
    filePos_ = pos_;
  }
  int64_t w = file_.Write(buf, n);
  filePos_ += w;
  pos_ += w;
  return w;
}

// Only the logical position moves; the file is sought on the next read or write. A target past the
// end is allowed, a negative one is refused.
int64_t THandleStream32::Seek(int64_t offset, TSeekOrigin origin) {
  if (!file_.IsOpen()) return -1;
  int64_t target = origin == soBeginning ? offset : origin == soCurrent ? pos_ + offset : Size() + offset;
  if (target < 0) return -1;
  pos_ = target;
  return pos_;
}

int64_t THandleStream32::Size() { return file_.Size(); }

bool THandleStream32::Close() {
  Drop();
  return file_.Close();
}

TFileStream32::~TFileStream32() = default;

TFileStream32::TFileStream32(const std::string& fileName, uint32_t mode) : name_(fileName) {
  if (mode == fmCreate) {
    // A name not starting with two backslashes gets the long-path prefix.
    bool longPath = !(fileName.size() >= 2 && fileName[0] == '\\' && fileName[1] == '\\');
    file_.Create(fileName, longPath);
    return;
  }
  // The low two bits choose access and bits 4 to 7 the sharing. A deny mode becomes the access
  // left to others, and any other value shares nothing.
  platform::Access a = (mode & 3) == fmOpenWrite ? platform::Access::Write
                       : (mode & 3) == fmOpenReadWrite ? platform::Access::ReadWrite
                                                       : platform::Access::Read;
  uint32_t s = mode & 0xF0;
  platform::Share sh = s == fmShareDenyWrite  ? platform::Share::Read
                       : s == fmShareDenyRead ? platform::Share::Write
                       : s == fmShareDenyNone ? platform::Share::ReadWrite
                                              : platform::Share::None;
  file_.Open(fileName, a, sh);
}

std::unique_ptr<TFileStream32> TFileStream32::CreateTemp(const std::string& folder) {
  std::unique_ptr<TFileStream32> s(new TFileStream32());
  s->file_.CreateTemp(folder, &s->name_);
  return s;
}

int64_t TMemoryStream32::Read(void* buf, int64_t n) {
  int64_t avail = static_cast<int64_t>(data_.size()) - pos_;
  int64_t take = std::min(n, avail);
  if (take <= 0) return 0;
  std::memcpy(buf, data_.data() + pos_, static_cast<size_t>(take));
  pos_ += take;
  return take;
}

int64_t TMemoryStream32::Write(const void* buf, int64_t n) {
  if (n <= 0) return 0;
  // Writing past the end grows the vector, and resize zero-fills any gap left by a seek beyond the
  // end.
  if (pos_ + n > static_cast<int64_t>(data_.size())) data_.resize(static_cast<size_t>(pos_ + n));
  std::memcpy(data_.data() + pos_, buf, static_cast<size_t>(n));
  pos_ += n;
  return n;
}

int64_t TMemoryStream32::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = origin == soBeginning ? offset : origin == soCurrent ? pos_ + offset : Size() + offset;
  if (target < 0) return -1;
  pos_ = target;
  return pos_;
}

void TStreamHeaderList::AddItem(const TStreamHeader& h) {
  items_.push_back(h);
  std::string& name = items_.back().FileName;
  // If byte 255 is a continuation byte, the cut moves back to its lead byte and drops the whole
  // partial character. For example, a three-byte character at 254..256 leaves 254 bytes.
  if (name.size() > 255) {
    // Cut at a character boundary: never inside a UTF-8 sequence.
    size_t cut = 255;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
}

uint32_t TStreamHeaderList::GetFileDate(int i) const {
  if (!Valid(i)) return 0;
  uint32_t d = items_[i].Date;
  // The comparison is signed, so a date with the top bit set also becomes the floor value.
  return static_cast<int32_t>(d) < static_cast<int32_t>(0x00210020) ? 0x00210020u : d;
}

TDecompTempStream::TDecompTempStream(const std::string& folder) {
  path_ = platform::CreateTempFileIn(folder, "tlz");
  if (!path_.empty()) file_.Create(path_, false);
}

TDecompTempStream::~TDecompTempStream() {
  Close();
  if (!path_.empty()) platform::RemoveFile(path_);
}

// Recreating the file at the same path empties it before the rewind.
void TDecompTempStream::ClearMemory() {
  ClearList();
  Close();
  if (!path_.empty()) file_.Create(path_, false);
  Seek(0, soBeginning);
}

}  // namespace tl::unzip
