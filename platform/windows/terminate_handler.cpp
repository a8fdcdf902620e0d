// The handler std::terminate calls by default, in place of the C++
// runtime's own. The runtime's handler names the type of the exception it
// reports in demangled form, which brings the runtime's whole demangler
// (about 45 KB of code and tables) into every program. This one reports
// the type's mangled name and the exception's message on the standard error
// stream, then aborts as the runtime's does. Defined here, the linker takes
// ours and never pulls the runtime's handler, nor the demangler, out of
// libstdc++. Linked as an object with runtime_imports.cpp.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace __gnu_cxx {

void __verbose_terminate_handler() {
  static bool terminating = false;
  if (terminating) {
    std::fputs("terminate called recursively\n", stderr);
    std::abort();
  }
  terminating = true;
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) {
    std::fputs("terminate called without an active exception\n", stderr);
    std::abort();
  }
  std::fputs("terminate called after throwing an instance of '", stderr);
  std::fputs(type->name(), stderr);
  std::fputs("'\n", stderr);
  try {
    throw;
  } catch (const std::exception& e) {
    std::fputs("  what():  ", stderr);
    std::fputs(e.what(), stderr);
    std::fputs("\n", stderr);
  } catch (...) {
  }
  std::abort();
}

}  // namespace __gnu_cxx
