// The few members of the copy-on-write std::string that the C++ runtime's
// exception classes (std::logic_error, std::runtime_error and their kin)
// use for their messages, made here from the runtime's own headers.
//
// Those classes keep what() in a string of the library's old ABI. In the
// runtime, that string's code is one object (cow-string-inst.o): every
// member, and std::random_device's with it, about 33 KB of code, tables and
// unwind entries in every program that constructs or copies such an
// exception, which the library itself does for vector growth, substr and
// friends. The runtime's exception constructors need only the members
// instantiated below; defined here, the linker takes ours and never pulls
// that object. The code is the library's own template code from its
// headers, compiled as the library compiles it (old ABI); the exception
// types, their what() and the copies the unwinder makes are unchanged.
// Both copies are weak template instances, so that a program which does pull
// the runtime's object still links, with one empty representation.
// Linked as an object with runtime_imports.cpp.
#define _GLIBCXX_USE_CXX11_ABI 0
#include <string>

namespace std {

// The shared empty representation, its terminator and size limit.
template basic_string<char>::size_type basic_string<char>::_Rep::_S_empty_rep_storage[];
template const basic_string<char>::size_type basic_string<char>::_Rep::_S_max_size;
template const char basic_string<char>::_Rep::_S_terminal;

// What logic_error's and runtime_error's constructors, copies, assignments
// and destructor call.
template basic_string<char>::_Rep* basic_string<char>::_Rep::_S_create(size_type, size_type,
                                                                       const allocator<char>&);
template char* basic_string<char>::_Rep::_M_clone(const allocator<char>&, size_type);
template void basic_string<char>::_Rep::_M_destroy(const allocator<char>&) throw();
template void basic_string<char>::_Rep::_M_dispose(const allocator<char>&);
template char* basic_string<char>::_S_construct(size_type, char, const allocator<char>&);
template void basic_string<char>::swap(basic_string&);
template basic_string<char>& basic_string<char>::assign(const basic_string&);

}  // namespace std
