// The C interface (tl_unzip.h) over tl::unzip::Archive. No exception
// crosses it: each call turns what it catches into an error code.
#include "unzip/tl_unzip.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "unzip/archive.h"

// The problem kinds are the facade's numbers.
static_assert(TL_UNZIP_OTHER == static_cast<int>(tl::unzip::ErrorKind::Other));
// Outcome returns Other and Cancelled under these names, and tl_unzip_error_name hands every code
// from 1 to SizeMismatch to KindName, so a renumbered ErrorKind stops the build here rather than
// giving callers wrong codes.
static_assert(TL_UNZIP_WRONG_PASSWORD == static_cast<int>(tl::unzip::ErrorKind::WrongPassword));
static_assert(TL_UNZIP_CANCELLED == static_cast<int>(tl::unzip::ErrorKind::Cancelled));
static_assert(TL_UNZIP_SIZE_MISMATCH == static_cast<int>(tl::unzip::ErrorKind::SizeMismatch));

// The object behind the opaque C handle: last keeps the last operation's Result, so the problem
// strings handed out stay alive until the next operation replaces it, and progress and user are
// the caller's callback and its argument.
struct tl_unzip_archive {
  std::unique_ptr<tl::unzip::Archive> archive;
  tl::unzip::Result last;
  tl_unzip_progress_fn progress = nullptr;
  void* user = nullptr;
  // Latches a stop request: once the callback returns non-zero it stays true until Operation
  // clears it, so the archive's cancel query keeps seeing it between progress calls.
  bool stop = false;
};

namespace {

using tl::unzip::Archive;
using tl::unzip::Result;

// The first problem's kind wins over cancellation and over the counts. For example, problems
// [WrongPassword, Damaged] give 4, and failed == 2 with no problem listed gives TL_UNZIP_OTHER.
int Outcome(const Result& r) {
  if (!r.problems.empty()) return static_cast<int>(r.problems.front().kind);
  if (r.cancelled) return TL_UNZIP_CANCELLED;
  return r.failed > 0 ? TL_UNZIP_OTHER : TL_UNZIP_OK;
}

// Runs one call; what it throws becomes an error code.
template <typename F>
int Call(F&& f) {
  // bad_alloc is caught before the catch-all so memory failures keep their own code; ArchiveError
  // is what makes Open report TL_UNZIP_ERR_OPEN; any other exception becomes
  // TL_UNZIP_ERR_INTERNAL.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return TL_UNZIP_ERR_MEMORY;
  } catch (const tl::unzip::ArchiveError&) {
    return TL_UNZIP_ERR_OPEN;
  } catch (...) {
    return TL_UNZIP_ERR_INTERNAL;
  }
}

template <typename Make>
tl_unzip_archive* Open(Make&& make, int* error) {
  // The handle stays owned by h until make() returns, so a throwing Archive constructor frees it
  // and a stays null; *error is written on success too, as TL_UNZIP_OK.
  tl_unzip_archive* a = nullptr;
  const int e = Call([&] {
    auto h = std::make_unique<tl_unzip_archive>();
    h->archive = make();
    a = h.release();
    return TL_UNZIP_OK;
  });
  if (error) *error = e;
  return a;
}

// last is emptied before run so that a throw leaves no problems of the previous operation
// readable, and stop is cleared so an earlier cancel does not stop this one.
int Operation(tl_unzip_archive* a, const std::function<Result(Archive&)>& run) {
  if (!a) return TL_UNZIP_ERR_ARGUMENT;
  return Call([&] {
    a->last = Result();
    a->stop = false;
    a->last = run(*a->archive);
    return Outcome(a->last);
  });
}

// A negative or past-the-end index gives null, which the problem accessors turn into
// TL_UNZIP_ERR_ARGUMENT or an empty string.
const tl::unzip::Problem* ProblemAt(const tl_unzip_archive* a, int i) {
  if (!a || i < 0 || static_cast<size_t>(i) >= a->last.problems.size()) return nullptr;
  return &a->last.problems[static_cast<size_t>(i)];
}

}  // namespace

extern "C" {

tl_unzip_archive* tl_unzip_open(const char* path, int* error) {
  if (!path) {
    if (error) *error = TL_UNZIP_ERR_ARGUMENT;
    return nullptr;
  }
  return Open([&] { return std::make_unique<Archive>(std::string(path)); }, error);
}

// A null pointer is accepted only with size 0, giving an archive over no bytes.
tl_unzip_archive* tl_unzip_open_memory(const void* data, size_t size, int* error) {
  if (!data && size > 0) {
    if (error) *error = TL_UNZIP_ERR_ARGUMENT;
    return nullptr;
  }
  return Open([&] { return std::make_unique<Archive>(data, size); }, error);
}

void tl_unzip_close(tl_unzip_archive* a) { delete a; }

int tl_unzip_set_password(tl_unzip_archive* a, const char* password) {
  if (!a) return TL_UNZIP_ERR_ARGUMENT;
  return Call([&] {
    a->archive->SetPassword(password ? password : "");
    return TL_UNZIP_OK;
  });
}

// With a callback, each progress report calls it with user, and the cancel hook reads stop; a
// later zero return cannot clear an earlier stop because of the ||. A null callback removes both
// hooks, so nothing can stop the operation.
int tl_unzip_set_progress(tl_unzip_archive* a, tl_unzip_progress_fn progress, void* user) {
  if (!a) return TL_UNZIP_ERR_ARGUMENT;
  return Call([&] {
    a->progress = progress;
    a->user = user;
    if (!progress) {
      a->archive->SetProgress(nullptr);
      a->archive->SetCancel(nullptr);
      return TL_UNZIP_OK;
    }
    a->archive->SetProgress([a](int percent) { a->stop = a->stop || a->progress(a->user, percent) != 0; });
    a->archive->SetCancel([a] { return a->stop; });
    return TL_UNZIP_OK;
  });
}

long tl_unzip_entry_count(tl_unzip_archive* a) {
  if (!a) return TL_UNZIP_ERR_ARGUMENT;
  long n = 0;
  const int e = Call([&] {
    n = static_cast<long>(a->archive->Entries().size());
    return TL_UNZIP_OK;
  });
  // The count and the error codes share one return value: a negative result is always an error,
  // e.g. -3 when memory ran out.
  return e == TL_UNZIP_OK ? n : e;
}

int tl_unzip_entry_at(tl_unzip_archive* a, long position, tl_unzip_entry* out) {
  if (!a || !out) return TL_UNZIP_ERR_ARGUMENT;
  return Call([&] {
    const auto& entries = a->archive->Entries();
    // A position outside Entries() returns TL_UNZIP_NO_SUCH_ENTRY (2) and leaves *out untouched.
    if (position < 0 || static_cast<size_t>(position) >= entries.size()) return static_cast<int>(TL_UNZIP_NO_SUCH_ENTRY);
    const tl::unzip::EntryInfo& e = entries[static_cast<size_t>(position)];
    *out = tl_unzip_entry{};
    out->index = e.index;
    // Points into the name string of the archive's own EntryInfo; no copy is made.
    out->name = e.name.c_str();
    out->size = e.size;
    out->packed_size = e.packedSize;
    out->crc32 = e.crc32;
    out->method = e.method;
    out->encrypted = e.encrypted;
    out->is_folder = e.isFolder;
    out->is_symlink = e.isSymlink;
    out->unix_mode = e.unixMode;
    out->dos_date_time = e.dosDateTime;
    // duration_cast truncates toward zero, so a time 1.9 s after the epoch gives 1.
    out->modified = std::chrono::duration_cast<std::chrono::seconds>(e.modified.time_since_epoch()).count();
    return static_cast<int>(TL_UNZIP_OK);
  });
}

long tl_unzip_find(tl_unzip_archive* a, const char* name) {
  if (!a || !name) return TL_UNZIP_ERR_ARGUMENT;
  long index = -1;
  const int e = Call([&] {
    // Stores the entry's index field, which is what extract and read take, not its position in
    // Entries().
    if (const tl::unzip::EntryInfo* found = a->archive->Find(name)) index = found->index;
    return TL_UNZIP_OK;
  });
  return e == TL_UNZIP_OK ? index : e;
}

int tl_unzip_extract_all(tl_unzip_archive* a, const char* dir) {
  if (!dir) return TL_UNZIP_ERR_ARGUMENT;
  return Operation(a, [dir](Archive& z) { return z.ExtractAll(dir); });
}

int tl_unzip_extract(tl_unzip_archive* a, long index, const char* dir) {
  if (!dir) return TL_UNZIP_ERR_ARGUMENT;
  return Operation(a, [index, dir](Archive& z) {
    // Values outside int's range become -1 instead of being narrowed, so 4294967296 cannot turn
    // into entry 0.
    return z.Extract(index < 0 || index > INT32_MAX ? -1 : static_cast<int>(index), dir);
  });
}

int tl_unzip_read(tl_unzip_archive* a, long index, void** data, size_t* size) {
  if (!data || !size) return TL_UNZIP_ERR_ARGUMENT;
  *data = nullptr;
  *size = 0;
  std::vector<uint8_t> bytes;
  const int e = Operation(a, [&](Archive& z) {
    return z.Read(index < 0 || index > INT32_MAX ? -1 : static_cast<int>(index), bytes);
  });
  if (e != TL_UNZIP_OK) return e;
  // An empty entry still gets a one-byte block, so a successful read always returns non-null data;
  // any problem (e != OK) discards the bytes.
  void* block = std::malloc(bytes.empty() ? 1 : bytes.size());
  if (!block) return TL_UNZIP_ERR_MEMORY;
  if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
  *data = block;
  *size = bytes.size();
  return TL_UNZIP_OK;
}

int tl_unzip_verify(tl_unzip_archive* a) {
  return Operation(a, [](Archive& z) { return z.Verify(); });
}

// Pairs with the std::malloc in tl_unzip_read, so the block is freed by the allocator that made
// it.
void tl_unzip_free(void* data) { std::free(data); }

int tl_unzip_passed(const tl_unzip_archive* a) { return a ? a->last.passed : 0; }
int tl_unzip_failed(const tl_unzip_archive* a) { return a ? a->last.failed : 0; }
int tl_unzip_problem_count(const tl_unzip_archive* a) { return a ? static_cast<int>(a->last.problems.size()) : 0; }

int tl_unzip_problem_kind(const tl_unzip_archive* a, int i) {
  const tl::unzip::Problem* p = ProblemAt(a, i);
  return p ? static_cast<int>(p->kind) : TL_UNZIP_ERR_ARGUMENT;
}
const char* tl_unzip_problem_entry(const tl_unzip_archive* a, int i) {
  const tl::unzip::Problem* p = ProblemAt(a, i);
  // Never null: a bad index gives an empty literal, so bindings can pass the result on unchecked.
  return p ? p->entry.c_str() : "";
}
const char* tl_unzip_problem_path(const tl_unzip_archive* a, int i) {
  const tl::unzip::Problem* p = ProblemAt(a, i);
  return p ? p->outputPath.c_str() : "";
}
const char* tl_unzip_problem_message(const tl_unzip_archive* a, int i) {
  const tl::unzip::Problem* p = ProblemAt(a, i);
  return p ? p->message.c_str() : "";
}

const char* tl_unzip_error_name(int error) {
  switch (error) {
    case TL_UNZIP_OK: return "ok";
    case TL_UNZIP_ERR_OPEN: return "cannot open the archive";
    case TL_UNZIP_ERR_ARGUMENT: return "invalid argument";
    case TL_UNZIP_ERR_MEMORY: return "out of memory";
    case TL_UNZIP_ERR_INTERNAL: return "internal error";
    default:
      // Positive codes 1..15 are named by KindName; anything else, e.g. 16 or -5, gives "unknown
      // error".
      return error > 0 && error <= TL_UNZIP_SIZE_MISMATCH ? tl::unzip::KindName(static_cast<tl::unzip::ErrorKind>(error))
                                                          : "unknown error";
  }
}

}  // extern "C"
