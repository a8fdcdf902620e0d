// The product's identity values, kept in one place.
#pragma once

#include <cstdint>

namespace wizard::identity {

inline constexpr wchar_t kProgramName[] = L"Telvoria PDF Viewer";
inline constexpr wchar_t kProgramNameWithTL[] = L"TL PDF Viewer";
inline constexpr wchar_t kProgramExeName[] = L"TL_PDFViewer.exe";
inline constexpr wchar_t kFolderIcon[] = L"PDFIcons.dll";
inline constexpr wchar_t kProgramVersion[] = L"4.0";
inline constexpr uint8_t kFolderIconIndex = 1;

// The executable that start-up and the Install button end when it runs.
inline constexpr wchar_t kProductExe[] = L"TL_PDFViewer.exe";

}  // namespace wizard::identity
