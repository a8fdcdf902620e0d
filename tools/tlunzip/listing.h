// tlunzip -l and -v: the archive's comment and a table of its entries.
#pragma once

#include "unzip/unzip.h"

namespace tlunzip {

// Binds the listing's handlers to `z` (whose other handlers are set) and
// prints the table while z walks the archive.
void ListArchive(tl::unzip::TUnZip& z, tl::unzip::TCommentStream& comment, bool verbose);

// "Defl:N", "BZip2", ... in six columns, and the method's full name
// ("Deflated", "WinZip AES-256 / Deflated").
const char* ShortMethodName(uint32_t method);
std::string FullMethodName(const tl::unzip::TZipCommon& entry);

}  // namespace tlunzip
