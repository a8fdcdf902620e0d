// Sharing one archive out among several extractors (tlunzip -j).
//
// A listing pass notes every selected entry. The entries are cut into runs
// of neighbours (batches) of about equal work; each worker takes the next
// batch nobody has taken when it is done with its own, so that it reads
// the archive forward, writes into few folders at a time and never waits
// for a share fixed in advance. Two rules keep the result that of one
// extractor: entries with one output name are written in archive order, and
// an encrypted entry waits for the verdict on every earlier one (a password
// that failed makes a run give up the later encrypted entries). That verdict
// is known as soon as an entry's password has been checked, long before its
// data is decoded, and every encrypted entry opens a batch of its own: the
// next encrypted entry goes on as soon as the worker holding the one before
// it has checked its password, so encrypted entries decode side by side
// (and the engine derives a WinZip AES key before it waits for the verdict).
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
  std::string key;     // output name, case folded: entries sharing it wait for each other
  std::string output;  // the path below the destination folder ('\'); "" when left out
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

  // Before entry `index` is written: waits for the previous entry of its
  // output name to be done.
  void WaitForName(int index);
  // Before an encrypted entry's password is judged: waits for the verdict on
  // the previous encrypted entry. True when an earlier password failed.
  bool WaitForVerdicts(int index);
  // Whether WaitForName / WaitForVerdicts would go on at once.
  bool NameReady(int index);
  bool VerdictsReady(int index);
  // Once the entry's password is checked, before its data is decoded: the
  // verdict (whether a password failed, on this entry or an earlier one).
  void Judged(int index, bool passwordFailed);
  // After the entry. Its verdict too when it stopped before its password
  // was checked (a name or method refused, an exception).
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
  bool NameReadyLocked(int index) const;
  bool VerdictsReadyLocked(int index) const;
  // Carries the verdicts forward in entry order as far as they are known.
  void Settle();
  std::vector<char> done_;
  std::vector<signed char> own_;     // an entry's own verdict: -1 not yet, 0 passed, 1 failed
  std::vector<char> failedSoFar_;    // a password failed here or before (entries before settled_)
  size_t settled_ = 0;
};

}  // namespace tlunzip
