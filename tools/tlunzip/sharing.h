// Sharing one archive out among several extractors (tlunzip -j).
//
// A listing pass notes every selected entry. The entries are cut into runs
// of neighbours (batches) of about equal work; each worker takes the next
// batch nobody has taken when it is done with its own, so that it reads
// the archive forward, writes into few folders at a time and never waits
// for a share fixed in advance. Two rules keep the result that of one
// extractor: entries with one output name are written in archive order, and
// an encrypted entry waits for the verdict on every earlier one (a password
// that failed makes a run give up the later encrypted entries).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace tlunzip {

// One entry as the listing pass saw it.
struct Listed {
  std::string key;  // output name, case folded: entries sharing it wait for each other
  int64_t weight = 0;
  bool encrypted = false;
};

// The key under which two stored names give one output file.
std::string OutputKey(const std::string& name);

// A fixed cost per entry (file creation, headers) plus its data.
int64_t EntryWeight(int64_t packed, int64_t unpacked);

class Sharing {
 public:
  // With fitToWork, fewer workers when the work is too small to be worth a
  // thread (the default -j); without, as many as asked (up to one per entry).
  Sharing(std::vector<Listed> list, int workers, bool fitToWork);

  // How many workers to start.
  int Workers() const { return workers_; }
  int Entries() const { return static_cast<int>(list_.size()); }
  bool Encrypted(int index) const { return list_[static_cast<size_t>(index)].encrypted; }
  // Two entries give one output file: the later one may find the earlier
  // one's file whichever worker wrote it.
  bool RepeatsNames() const { return repeats_; }

  // A worker's place: the batch it holds.
  struct Cursor {
    int begin = 0, end = 0;
  };
  // True when entry `index` is the worker's; entries are asked for in
  // increasing order, and a worker past its batch takes the next one free.
  bool Take(Cursor& c, int index);

  // Before entry `index` is decoded: waits for the earlier entries it
  // depends on. True when an earlier encrypted entry's password failed.
  bool WaitBefore(int index);
  // After: its verdict (whether its password failed).
  void Done(int index, bool passwordFailed);
  // A worker whose run stopped early gives up the rest of its batch, so
  // that no other worker waits for those entries.
  void Abandon(const Cursor& c);

 private:
  std::vector<Listed> list_;
  std::vector<int> batchStart_;  // first entry of every batch, and the end
  std::atomic<size_t> nextBatch_{0};
  int workers_ = 1;
  bool repeats_ = false;
  std::vector<int> sameBefore_;       // the previous entry with the same key, or -1
  std::vector<int> encryptedBefore_;  // the previous encrypted entry, or -1
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<char> done_, failedSoFar_;
};

}  // namespace tlunzip
