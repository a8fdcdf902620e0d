// The machine as an installation finds and leaves it, for the tests that
// drive the installer: where the product goes by default, its links and
// settings, an earlier installation made by hand, and a snapshot of
// everything a run may touch, to compare before and after.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace insttest {

inline const std::wstring kBase = L"C:\\Program Files\\Telvoria\\";
inline const std::wstring kFolder = kBase + L"Telvoria PDF Viewer\\";
inline const std::wstring kExe = kFolder + L"TL_PDFViewer.exe";
inline const std::wstring kUninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Telvoria PDF Viewer";
inline const std::wstring kLinkName = L"Telvoria PDF Viewer.lnk";

std::string Narrow(const std::wstring& w);
std::wstring WithoutTrailingSlash(std::wstring s);

std::wstring StartMenuGroup();
std::wstring DesktopLink();
std::wstring QuickLaunchLink();
std::wstring SettingsFile();

// The sample payload the installer carries.
std::wstring PayloadArchive();
// A link read back: its target, working folder `folder`, description, no
// arguments.
void ExpectLink(const std::wstring& lnk, const std::wstring& target,
                const std::wstring& description, const std::wstring& folder = kFolder);
// The Start-menu group holds exactly its three links, to the installation
// in `folder`.
void ExpectStartMenuGroup(const std::wstring& folder);
// Every payload entry below the base folder `base`, files with their CRC-32.
void ExpectPayloadInstalled(const std::wstring& archive = PayloadArchive(),
                            const std::wstring& base = kBase);

// Made at test time (install.large-payload): the sample product plus 48 MB
// of incompressible data, long enough to be caught mid-extraction.
std::wstring LargePayloadArchive();
// The installer under test (wiztest::g_installer) becomes a copy of itself
// with `zip` as its payload.
void UsePayload(const std::wstring& zip);

// Creates a link the way an earlier installation (or anyone) would.
void MakeLink(const std::wstring& lnk, const std::wstring& target);
void MakeFolders(const std::wstring& path);
void WriteFileBytes(const std::wstring& path, const std::string& bytes);
// An earlier installation of the product, as a run finds it: some of its
// files with other contents, a file of the user's in its folder, a desktop
// link of another target and an uninstall entry with a value of its own.
void MakeEarlierInstallation();

// A REG_DWORD value under HKEY_LOCAL_MACHINE; false when missing or of
// another type.
bool ReadMachineNumber(const std::wstring& key, const wchar_t* name, DWORD& value);
// Bytes of every file below `folder` (ending in '\').
uint64_t TreeBytes(const std::wstring& folder);
// The whole entry in the list of installed programs of an installation in
// `folder`, read back: text values, sizes and flags.
void ExpectUninstallEntry(const std::wstring& folder);

// Everything an installation run may touch, read back: every folder and
// file (small files with their bytes, large ones by size and CRC-32) below
// the default base folder and `more_roots` (each ending in '\'), the
// desktop, the Start-menu programs, the quick-launch folder and the
// settings folder, the common desktop and Start-menu programs; the
// uninstall key's values.
using MachineState = std::map<std::wstring, std::string>;
MachineState ReadMachineState(const std::vector<std::wstring>& more_roots = {});
// The items in which two states differ, a line each ("+" only in `after`,
// "-" only in `before`, "~" changed): what a failed comparison shows.
std::string StateDifference(const MachineState& before, const MachineState& after);

}  // namespace insttest
