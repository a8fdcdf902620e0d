/* tl_unzip.h: the ZIP extraction engine for C and for other languages'
 * bindings, over tl::unzip::Archive (archive.h).
 *
 *   #include <telvoria/unzip/tl_unzip.h>
 *
 *   int err;
 *   tl_unzip_archive* a = tl_unzip_open("product.zip", &err);
 *   if (!a) { puts(tl_unzip_error_name(err)); return 1; }
 *   tl_unzip_set_password(a, "secret");
 *   err = tl_unzip_extract_all(a, "out");   // 0, or the kind of the first problem
 *   if (err) printf("%s: %s\n", tl_unzip_problem_entry(a, 0), tl_unzip_problem_message(a, 0));
 *   tl_unzip_close(a);
 *
 * Every function that can fail returns an error code: TL_UNZIP_OK (0), a
 * problem kind (> 0, the numbers of tl::unzip::ErrorKind), or a call error
 * (< 0). An operation goes on with the next entry after a problem, as the
 * engine does; the problems of the last operation stay readable until the
 * next one. Strings are UTF-8; the library writes nothing to stdout or
 * stderr. A handle is used from one thread at a time; any number of handles
 * may work at once on different threads.
 */
#ifndef TL_UNZIP_H
#define TL_UNZIP_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#  if defined(TL_UNZIP_BUILDING_SHARED)
#    define TL_UNZIP_C_API __declspec(dllexport)
#  elif defined(TL_UNZIP_SHARED)
#    define TL_UNZIP_C_API __declspec(dllimport)
#  else
#    define TL_UNZIP_C_API
#  endif
#else
#  define TL_UNZIP_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum tl_unzip_error {
  TL_UNZIP_OK = 0,
  /* Problems of an operation (tl::unzip::ErrorKind). */
  TL_UNZIP_OTHER = 1,
  TL_UNZIP_NO_SUCH_ENTRY = 2,
  TL_UNZIP_PASSWORD_REQUIRED = 3,
  TL_UNZIP_WRONG_PASSWORD = 4,
  TL_UNZIP_PASSWORD_FAILED_EARLIER = 5,
  TL_UNZIP_DAMAGED = 6,
  TL_UNZIP_UNSUPPORTED_METHOD = 7,
  TL_UNZIP_UNSUPPORTED_ENCRYPTION = 8,
  TL_UNZIP_CANNOT_CREATE = 9,
  TL_UNZIP_WRITE_FAILED = 10,
  TL_UNZIP_DISK_FULL = 11,
  TL_UNZIP_UNSAFE_NAME = 12,
  TL_UNZIP_ARCHIVE_DAMAGED = 13,
  TL_UNZIP_CANCELLED = 14,
  TL_UNZIP_SIZE_MISMATCH = 15,
  /* Call errors. */
  TL_UNZIP_ERR_OPEN = -1,      /* missing, unreadable or not a ZIP archive */
  TL_UNZIP_ERR_ARGUMENT = -2,  /* a null handle or pointer */
  TL_UNZIP_ERR_MEMORY = -3,
  TL_UNZIP_ERR_INTERNAL = -4
};

typedef struct tl_unzip_archive tl_unzip_archive;

typedef struct tl_unzip_entry {
  long index;              /* what tl_unzip_extract and tl_unzip_read take */
  const char* name;        /* '/' between folders; valid until tl_unzip_close */
  int64_t size;            /* unpacked */
  int64_t packed_size;
  uint32_t crc32;
  uint32_t method;         /* ZIP method number */
  int encrypted, is_folder, is_symlink;
  uint32_t unix_mode;      /* st_mode bits when made on Unix, else 0 */
  uint32_t dos_date_time;  /* local time: date in the high word */
  int64_t modified;        /* seconds since 1970-01-01 UTC */
} tl_unzip_entry;

/* Progress in percent of the archive; a non-zero return stops the operation
 * (its result is then TL_UNZIP_CANCELLED). */
typedef int (*tl_unzip_progress_fn)(void* user, int percent);

/* Open: NULL on failure, with *error set when error is not NULL. */
TL_UNZIP_C_API tl_unzip_archive* tl_unzip_open(const char* path, int* error);
/* The bytes are read in place: they must outlive the handle. */
TL_UNZIP_C_API tl_unzip_archive* tl_unzip_open_memory(const void* data, size_t size, int* error);
TL_UNZIP_C_API void tl_unzip_close(tl_unzip_archive* archive);

TL_UNZIP_C_API int tl_unzip_set_password(tl_unzip_archive* archive, const char* password);
TL_UNZIP_C_API int tl_unzip_set_progress(tl_unzip_archive* archive, tl_unzip_progress_fn progress, void* user);

/* Entries: the count (< 0: an error code), one entry by position, or the
 * position of a name (-1 when there is none). */
TL_UNZIP_C_API long tl_unzip_entry_count(tl_unzip_archive* archive);
TL_UNZIP_C_API int tl_unzip_entry_at(tl_unzip_archive* archive, long position, tl_unzip_entry* entry);
TL_UNZIP_C_API long tl_unzip_find(tl_unzip_archive* archive, const char* name);

/* Operations: TL_UNZIP_OK or the kind of the first problem. */
TL_UNZIP_C_API int tl_unzip_extract_all(tl_unzip_archive* archive, const char* dir);
TL_UNZIP_C_API int tl_unzip_extract(tl_unzip_archive* archive, long index, const char* dir);
/* The entry's data in a block of malloc'd memory (free it with
 * tl_unzip_free); *data is NULL and *size 0 when the entry failed. */
TL_UNZIP_C_API int tl_unzip_read(tl_unzip_archive* archive, long index, void** data, size_t* size);
TL_UNZIP_C_API int tl_unzip_verify(tl_unzip_archive* archive);
TL_UNZIP_C_API void tl_unzip_free(void* data);

/* The last operation: entries passed and failed, its problems. The strings
 * stay valid until the next operation on the handle. */
TL_UNZIP_C_API int tl_unzip_passed(const tl_unzip_archive* archive);
TL_UNZIP_C_API int tl_unzip_failed(const tl_unzip_archive* archive);
TL_UNZIP_C_API int tl_unzip_problem_count(const tl_unzip_archive* archive);
TL_UNZIP_C_API int tl_unzip_problem_kind(const tl_unzip_archive* archive, int i);
TL_UNZIP_C_API const char* tl_unzip_problem_entry(const tl_unzip_archive* archive, int i);
TL_UNZIP_C_API const char* tl_unzip_problem_path(const tl_unzip_archive* archive, int i);
TL_UNZIP_C_API const char* tl_unzip_problem_message(const tl_unzip_archive* archive, int i);

/* "wrong password", "cannot open the archive", ... */
TL_UNZIP_C_API const char* tl_unzip_error_name(int error);

#ifdef __cplusplus
}
#endif

#endif /* TL_UNZIP_H */
