/* The installed engine from C (tl_unzip.h), as a binding would use it:
 *
 *   consumer_c ARCHIVE DIR PASSWORD NOT_A_ZIP
 *
 * lists the archive, extracts it into DIR, reads docs/zeds.txt from an
 * archive in memory, and checks a wrong password, a file that is no ZIP
 * archive and a cancel from the progress callback. Prints "c: ok" and exits
 * 0 when each gave what it should. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <telvoria/unzip/tl_unzip.h>

static int failures = 0;

static void expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "c check failed: %s\n", what);
    ++failures;
  }
}

static int stop_at_once(void* user, int percent) {
  (void)percent;
  ++*(int*)user;
  return 1;
}

static char* slurp(const char* path, size_t* size) {
  FILE* f = fopen(path, "rb");
  char* data = NULL;
  long n;
  if (!f) return NULL;
  if (fseek(f, 0, SEEK_END) == 0 && (n = ftell(f)) > 0 && fseek(f, 0, SEEK_SET) == 0 && (data = malloc((size_t)n)) &&
      fread(data, 1, (size_t)n, f) != (size_t)n) {
    free(data);
    data = NULL;
  }
  fclose(f);
  *size = data ? (size_t)n : 0;
  return data;
}

int main(int argc, char** argv) {
  int err = 0, calls = 0;
  long i, count;
  size_t size = 0, got = 0;
  char* bytes;
  void* data = NULL;
  tl_unzip_archive* a;
  if (argc != 5) {
    fprintf(stderr, "usage: consumer_c ARCHIVE DIR PASSWORD NOT_A_ZIP\n");
    return 3;
  }
  a = tl_unzip_open(argv[1], &err);
  if (!a) {
    fprintf(stderr, "%s: %s\n", argv[1], tl_unzip_error_name(err));
    return 2;
  }
  count = tl_unzip_entry_count(a);
  for (i = 0; i < count; ++i) {
    tl_unzip_entry e;
    if (tl_unzip_entry_at(a, i, &e) == TL_UNZIP_OK) printf("%lld %s\n", (long long)e.size, e.name);
  }
  tl_unzip_set_password(a, argv[3]);
  err = tl_unzip_extract_all(a, argv[2]);
  for (i = 0; i < tl_unzip_problem_count(a); ++i)
    fprintf(stderr, "%s: %s\n", tl_unzip_problem_entry(a, (int)i), tl_unzip_problem_message(a, (int)i));
  expect(err == TL_UNZIP_OK && tl_unzip_passed(a) == count, "extract all");

  tl_unzip_set_password(a, "not the password");
  expect(tl_unzip_verify(a) == TL_UNZIP_WRONG_PASSWORD, "wrong password");
  tl_unzip_set_password(a, argv[3]);
  tl_unzip_set_progress(a, stop_at_once, &calls);
  expect(tl_unzip_verify(a) == TL_UNZIP_CANCELLED && calls == 1 && tl_unzip_problem_count(a) == 1, "cancel");
  expect(tl_unzip_read(a, 999, &data, &got) == TL_UNZIP_NO_SUCH_ENTRY && data == NULL, "no such entry");
  tl_unzip_close(a);

  expect(tl_unzip_open(argv[4], &err) == NULL && err == TL_UNZIP_ERR_OPEN, "a file that is no ZIP archive");

  bytes = slurp(argv[1], &size);
  a = bytes ? tl_unzip_open_memory(bytes, size, &err) : NULL;
  expect(a != NULL, "archive in memory");
  if (a) {
    const long zeds = tl_unzip_find(a, "docs/zeds.txt");
    expect(zeds >= 0 && tl_unzip_read(a, zeds, &data, &got) == TL_UNZIP_OK && got == 300000 &&
               memchr(data, 'z', got) == data,
           "read from memory");
    tl_unzip_free(data);
    tl_unzip_close(a);
  }
  free(bytes);
  if (failures == 0) printf("c: ok\n");
  return failures == 0 ? 0 : 1;
}
