// A plugin (a shared module loaded at run time) that uses the engine: the
// static libraries must be position-independent for it to link.
#include <telvoria/unzip/archive.h>

extern "C" int consumer_plugin_verify(const char* archive, const char* password) {
  try {
    tl::unzip::Archive a(archive);
    a.SetPassword(password);
    const tl::unzip::Result r = a.Verify();
    return r.Ok() ? r.passed : -1;
  } catch (const tl::unzip::ArchiveError&) {
    return -2;
  }
}
