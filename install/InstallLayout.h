// Where an installation leaves its traces, shared by the installer (which
// creates them) and the uninstaller (which removes them again).
#pragma once

#include <string>

#include "BuildSettings.h"

namespace install::layout {

// Below HKEY_LOCAL_MACHINE; the product's key is this + '\' + program name.
inline constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// The vendor's folder: the installer proposes the installation folder below
// a folder of this name in the program-files folder, and keeps the settings
// below one in the user's application-data folder.
inline constexpr wchar_t kVendorFolder[] = L"Telvoria";

// Below the user's application-data folder (CSIDL_APPDATA, ending in '\').
inline constexpr wchar_t kSettingsFolder[] = L"Telvoria\\TL PDFViewer\\";
inline constexpr wchar_t kSettingsFile[] = L"pdfviewer.pvr";
inline constexpr wchar_t kSettingsSection[] = L"main";
inline constexpr wchar_t kLanguageKey[] = L"lang";
// Below the user's application-data folder too.
inline constexpr wchar_t kQuickLaunchFolder[] = L"Microsoft\\Internet Explorer\\Quick Launch\\";

// Below HKEY_LOCAL_MACHINE: the journals of installation runs in progress
// (value name: the journal's file; data: its token). A run that dies
// leaves its journal here for the next run to undo. The vendor's key goes
// with it when nothing else is left in it.
inline constexpr wchar_t kVendorKey[] = L"Software\\Telvoria";
inline constexpr wchar_t kRunJournalsKey[] = L"Software\\Telvoria\\Setup journals";
// The journal's file name in the run's private folder.
inline constexpr wchar_t kRunJournalFile[] = L"Setup.journal";

// The uninstaller's file name inside the installation folder.
inline constexpr wchar_t kUninstallExe[] = L"Uninstall.exe";

// The file in which the folder-icon step records the installation folder's
// icon; that step may also mark the folder read-only or system.
inline constexpr wchar_t kFolderIconIni[] = L"desktop.ini";

// Link file names. The Start-menu group is a folder named like the program
// inside the user's Start-menu programs folder (CSIDL_PROGRAMS); the
// desktop and quick-launch links carry the program's name.
inline std::wstring ProgramLinkName() { return std::wstring(TL_PROGRAM_NAME) + L".lnk"; }
inline std::wstring WebSiteLinkName() { return std::wstring(TL_PROGRAM_NAME) + L" WebSite.lnk"; }
inline std::wstring WebSiteFileName() { return std::wstring(TL_PROGRAM_NAME) + L" WebSite.url"; }
inline constexpr wchar_t kUninstallLinkName[] = L"Uninstall.lnk";
inline std::wstring UninstallKey() { return std::wstring(kUninstallRoot) + L"\\" + TL_PROGRAM_NAME; }

// The language values stored under kLanguageKey.
inline constexpr int kRussian = 0;
inline constexpr int kEnglish = 1;

}  // namespace install::layout
