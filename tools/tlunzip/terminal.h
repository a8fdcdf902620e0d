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

// unzip's question before an existing file is replaced:
// "replace x? [y]es, [n]o, [A]ll, [N]one, [r]ename: ", asked again until one
// of these answers. Rename reads the new name into `newName`. The end of
// input (or an interrupt) answers No.
enum class Replace { Yes, No, All, None, Rename };
Replace AskReplace(const std::string& shownName, std::string& newName);

// Puts back the terminal a prompt changed (the echo); safe in a signal
// handler.
void RestoreTerminalFromSignal();

}  // namespace tlunzip
