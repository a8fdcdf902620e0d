// The uninstaller's rules that need no Windows: the embedded list of the
// product's files, path comparison, the uninstall entry's command, and the
// command line between the uninstaller and its temporary copy.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace uninstall {

// What an installation put into its folder, relative to the folder, with
// '\' separators. Folders are ordered deepest first, so that removing them
// in order empties a parent before it is tried.
struct FileList {
  std::vector<std::wstring> files;
  std::vector<std::wstring> folders;
};

// One entry per line; a folder ends in '\' (or '/'). Blank lines and lines
// starting with '#' are skipped. An entry that is not a plain relative path
// below the folder (a drive, a root, a "." or ".." segment, an empty
// segment) is dropped: the list must never name anything outside it.
FileList ParseFileList(const std::wstring& text);

// '/' as '\', repeated separators and "." segments dropped, ".." applied,
// a "\\?\" prefix removed, no trailing '\'. Lexical only.
std::wstring NormalizePath(const std::wstring& path);

// Windows paths compare without regard to case.
bool SamePath(const std::wstring& a, const std::wstring& b);

// True when `path` lies below `folder` (not when it is the folder itself).
bool IsInsideFolder(const std::wstring& path, const std::wstring& folder);

// The program an uninstall entry's command names, without the quotes
// around it; empty when the command names none (an unclosed quote).
std::wstring CommandProgram(const std::wstring& uninstall_string);

// True when an uninstall entry's command names `folder`'s "Uninstall.exe",
// written with or without quotes.
bool NamesUninstaller(const std::wstring& uninstall_string, const std::wstring& folder);

// The folder part of `path` without its trailing '\'; empty when it has none.
std::wstring ParentFolder(const std::wstring& path);

// The folder above the installation folder when its name is `vendor` (the
// folder the installer proposes to install into), else empty: only that
// one is the installer's, and may go when nothing is left in it.
std::wstring VendorFolderOf(const std::wstring& install_folder, const std::wstring& vendor);

// The command line of the temporary copy: its own path, the installation
// folder to remove and the process id of the uninstaller to wait for.
struct CopyRequest {
  std::wstring folder;  // ends in '\'
  unsigned long parent_pid = 0;
  bool silent = false;  // no window; the result goes back to the original
};
std::wstring CopyCommandLine(const std::wstring& copy_exe, const CopyRequest& request);
// From the arguments after the program name; nothing when they are not a
// copy's request (the uninstaller was started by the user).
std::optional<CopyRequest> ParseCopyRequest(const std::vector<std::wstring>& args);

// True for the system's errors that say a file or folder is not there
// (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND): only those prove that
// something is gone. Any other error (access denied, a name the system
// cannot resolve, ...) leaves the question open.
bool IsNotFoundError(unsigned long error);

// Exit codes of "Uninstall.exe /S".
enum RemovalExitCode : int {
  kRemoved = 0,
  kRemovalIncomplete = 1,      // something remains; the entry and uninstaller stay for a retry
  kRemovalBadArguments = 2,    // nothing was changed
  kRemovalRefused = 3,         // not the registered installation; nothing was changed
  kRemovalProductRunning = 4,  // a program of the product runs; nothing was changed
  kRemovalNotStarted = 5,      // the temporary copy could not be made or started
  kRemovalAnotherRun = 6,      // an installation or removal of the product runs; nothing was changed
};

// "/S" in any case: the removal without questions and windows.
bool IsSilentSwitch(const std::wstring& arg);

// Quoting and splitting by the rules of the C runtime's argument parser.
std::wstring QuoteArgument(const std::wstring& arg);
std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);

}  // namespace uninstall
