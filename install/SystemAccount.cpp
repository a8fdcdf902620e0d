/*
 * Reads this process's token user and compares its SID with the well-known LocalSystem SID. When
 * the token or its user cannot be read, the result is an empty record or false.
 */
#include "SystemAccount.h"

#include <windows.h>

#include <vector>

#include "HandleOwner.h"

namespace install {

std::vector<BYTE> ProcessTokenUser() {
  ui::unique_handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return {};
  DWORD needed = 0;
  // The first call only asks for the size: with no buffer it fails and sets `needed` to the bytes
  // required.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<BYTE> buffer(needed);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), needed, &needed)) return {};
  return buffer;
}

bool RunsAsLocalSystem() {
  const std::vector<BYTE> buffer = ProcessTokenUser();
  if (buffer.empty()) return false;
  // Builds S-1-5-18: the NT authority with one subauthority, the LocalSystem RID. It is freed
  // after the comparison.
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  if (!AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system))
    return false;
  const bool same =
      EqualSid(reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid, system) != FALSE;
  FreeSid(system);
  return same;
}

}  // namespace install
