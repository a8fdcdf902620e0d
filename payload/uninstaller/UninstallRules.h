// The uninstaller's rules that need no Windows: the embedded list of the
// product's files, path comparison, the command line between the uninstaller
// and its temporary copy, and the texts it shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace uninstall {

enum class Language { kRussian, kEnglish };

// The settings file's "lang" value: 0 is Russian, anything else (1, or a
// missing file read as 1) English.
Language LanguageFromSetting(int value);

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

// True when an uninstall entry's command names `folder`'s "Uninstall.exe",
// written with or without quotes.
bool NamesUninstaller(const std::wstring& uninstall_string, const std::wstring& folder);

// The command line of the temporary copy: its own path, the installation
// folder to remove and the process id of the uninstaller to wait for.
struct CopyRequest {
  std::wstring folder;  // ends in '\'
  unsigned long parent_pid = 0;
};
std::wstring CopyCommandLine(const std::wstring& copy_exe, const CopyRequest& request);
// From the arguments after the program name; nothing when they are not a
// copy's request (the uninstaller was started by the user).
std::optional<CopyRequest> ParseCopyRequest(const std::vector<std::wstring>& args);

// Quoting and splitting by the rules of the C runtime's argument parser.
std::wstring QuoteArgument(const std::wstring& arg);
std::vector<std::wstring> SplitCommandLine(const std::wstring& command_line);

// Texts. `program` is the product's name.
std::wstring QuestionText(Language language, const std::wstring& program);
// Shown when the temporary copy could not be made or started.
std::wstring StartFailedText(Language language, const std::wstring& program);
// `failed`: what could not be removed; `kept`: folders left because they
// still hold other files.
std::wstring ReportText(Language language, const std::wstring& program,
                        const std::vector<std::wstring>& failed,
                        const std::vector<std::wstring>& kept);

}  // namespace uninstall
