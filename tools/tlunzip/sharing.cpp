#include "tools/tlunzip/sharing.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace tlunzip {

namespace {
// Batches per worker: enough for the last ones to even out the load, few
// enough that each is a long forward read.
constexpr int64_t kBatchesPerWorker = 8;
// Below this much work a second thread costs more than it saves.
constexpr int64_t kWorkPerWorker = 4 * 1024 * 1024;
}  // namespace

std::string OutputKey(const std::string& name) {
  std::string key;
  key.reserve(name.size());
  // The leading steps an output path drops ("\", ".\", "..\") are left out,
  // so that names differing only there meet.
  size_t i = 0;
  while (i < name.size() && (name[i] == '.' || name[i] == '\\' || name[i] == '/')) ++i;
  for (; i < name.size(); ++i) {
    const char c = name[i] == '/' ? '\\' : name[i];
    key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return key;
}

int64_t EntryWeight(int64_t packed, int64_t unpacked) {
  return 64 * 1024 + std::max<int64_t>(packed, 0) + std::max<int64_t>(unpacked, 0) / 4;
}

Sharing::Sharing(std::vector<Listed> list, int workers, bool fitToWork) : list_(std::move(list)) {
  const size_t n = list_.size();
  int64_t total = 0;
  for (const Listed& l : list_) total += l.weight;
  const int64_t worth = fitToWork ? std::min<int64_t>(total / kWorkPerWorker, workers) : workers;
  workers_ = static_cast<int>(std::clamp<int64_t>(worth, 1, std::max<int64_t>(static_cast<int64_t>(n), 1)));
  const int64_t batchWeight = std::max<int64_t>(total / (workers_ * kBatchesPerWorker), 1);
  int64_t inBatch = 0;
  batchStart_.push_back(0);
  for (size_t i = 0; i < n; ++i) {
    // An encrypted entry opens a batch: the worker holding it checks its
    // password first thing, and the next encrypted entry, in the next
    // batch, waits for no more than that.
    if (list_[i].encrypted && static_cast<int>(i) > batchStart_.back()) {
      batchStart_.push_back(static_cast<int>(i));
      inBatch = 0;
    }
    inBatch += list_[i].weight;
    if (inBatch >= batchWeight && i + 1 < n) {
      batchStart_.push_back(static_cast<int>(i + 1));
      inBatch = 0;
    }
  }
  batchStart_.push_back(static_cast<int>(n));

  sameBefore_.assign(n, -1);
  encryptedBefore_.assign(n, -1);
  std::map<std::string, int> last;
  int lastEncrypted = -1;
  for (size_t i = 0; i < n; ++i) {
    auto [at, fresh] = last.emplace(list_[i].key, static_cast<int>(i));
    if (!fresh) {
      repeats_ = true;
      sameBefore_[i] = at->second;
      at->second = static_cast<int>(i);
    }
    encryptedBefore_[i] = lastEncrypted;
    if (list_[i].encrypted) lastEncrypted = static_cast<int>(i);
  }
  done_.assign(n, 0);
  own_.assign(n, -1);
  failedSoFar_.assign(n, 0);
}

bool Sharing::Take(Cursor& c, int index) {
  while (index >= c.end) {
    const size_t b = nextBatch_.fetch_add(1);
    if (b + 1 >= batchStart_.size()) {
      c.begin = c.end = std::numeric_limits<int>::max();
      return false;
    }
    c.begin = batchStart_[b];
    c.end = batchStart_[b + 1];
  }
  return index >= c.begin;
}

bool Sharing::NameReadyLocked(int index) const {
  const int same = sameBefore_[static_cast<size_t>(index)];
  return same < 0 || done_[static_cast<size_t>(same)];
}

bool Sharing::VerdictsReadyLocked(int index) const {
  const size_t i = static_cast<size_t>(index);
  const int enc = list_[i].encrypted ? encryptedBefore_[i] : -1;
  return enc < 0 || settled_ > static_cast<size_t>(enc);
}

bool Sharing::NameReady(int index) {
  std::lock_guard<std::mutex> lock(m_);
  return NameReadyLocked(index);
}

bool Sharing::VerdictsReady(int index) {
  std::lock_guard<std::mutex> lock(m_);
  return VerdictsReadyLocked(index);
}

void Sharing::WaitForName(int index) {
  if (sameBefore_[static_cast<size_t>(index)] < 0) return;
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [&] { return NameReadyLocked(index); });
}

bool Sharing::WaitForVerdicts(int index) {
  const size_t i = static_cast<size_t>(index);
  const int enc = list_[i].encrypted ? encryptedBefore_[i] : -1;
  if (enc < 0) return false;
  std::unique_lock<std::mutex> lock(m_);
  cv_.wait(lock, [&] { return VerdictsReadyLocked(index); });
  return failedSoFar_[static_cast<size_t>(enc)];
}

void Sharing::Settle() {
  // An entry's verdict counts once every earlier encrypted entry's is
  // known: a worker that gave up its batch leaves verdicts that take the
  // earlier ones' when those come.
  while (settled_ < list_.size()) {
    const size_t i = settled_;
    if (list_[i].encrypted && own_[i] < 0) break;
    const int enc = encryptedBefore_[i];
    failedSoFar_[i] = (list_[i].encrypted && own_[i] == 1) || (enc >= 0 && failedSoFar_[static_cast<size_t>(enc)]);
    ++settled_;
  }
}

void Sharing::Judged(int index, bool passwordFailed) {
  const size_t i = static_cast<size_t>(index);
  std::lock_guard<std::mutex> lock(m_);
  if (own_[i] >= 0) return;
  own_[i] = passwordFailed ? 1 : 0;
  Settle();
  cv_.notify_all();
}

void Sharing::Done(int index, bool passwordFailed) {
  const size_t i = static_cast<size_t>(index);
  std::lock_guard<std::mutex> lock(m_);
  if (own_[i] < 0) own_[i] = passwordFailed ? 1 : 0;
  done_[i] = 1;
  Settle();
  cv_.notify_all();
}

void Sharing::Abandon(const Cursor& c) {
  std::lock_guard<std::mutex> lock(m_);
  for (int i = c.begin; i < c.end && i < Entries(); ++i) {
    const size_t k = static_cast<size_t>(i);
    if (done_[k]) continue;
    // Never checked here: it fails nothing of its own.
    if (own_[k] < 0) own_[k] = 0;
    done_[k] = 1;
  }
  Settle();
  cv_.notify_all();
}

}  // namespace tlunzip
