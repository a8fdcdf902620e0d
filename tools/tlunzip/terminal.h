// Questions tlunzip asks on a terminal (on standard error, answered on
// standard input).
#pragma once

#include <string>

namespace tlunzip {

// True when both standard input and standard error are a terminal.
bool Interactive();

// Asks and reads one line (trailing CR and blanks cut). False at the end of
// input.
bool AskLine(const std::string& question, std::string& answer);

// As AskLine, with the typing not echoed and blanks kept (for passwords),
// as unzip asks.
bool AskSecret(const std::string& question, std::string& answer);

}  // namespace tlunzip
