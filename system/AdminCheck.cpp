/*
 * Tells whether the current token lists the Administrators group. IsAdministrator opens the
 * thread's token, or the process token when the thread has none. ReadGroupList then fetches the
 * group list, and GroupsContainAdministrators compares each SID with one built for the check. Any
 * failure answers false.
 */
#include "AdminCheck.h"

#include <vector>

#include "HandleOwner.h"

namespace app {

namespace {
void FreeSidFn(PSID sid) { FreeSid(sid); }
using unique_sid = ui::unique_any<PSID, FreeSidFn>;
}  // namespace

bool GroupsContainAdministrators(const TOKEN_GROUPS& groups) {
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  unique_sid admins;
  // Built-in domain, then the Administrators alias; failing to build the SID counts as no match.
  if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, admins.put())) {
    return false;
  }
  for (DWORD i = 0; i < groups.GroupCount; ++i) {
    if (EqualSid(groups.Groups[i].Sid, admins.get())) return true;
  }
  return false;
}

std::vector<BYTE> ReadGroupList(const GroupListReader& read) {
  // Start with 1 KB, which fits most tokens, and grow to what the system
  // asks for: members of many groups (common in domains) are not refused.
  std::vector<BYTE> buffer(1024);
  DWORD needed = 0;
  while (!read(buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
    // A needed size no larger than the buffer would only retry, so it ends empty like other
    // errors; 1024 bytes with 1800 needed grows once and reads again.
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= buffer.size()) return {};
    buffer.resize(needed);
  }
  return buffer;
}

bool IsAdministrator() {
  ui::unique_handle token;
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, token.put())) {
    if (GetLastError() != ERROR_NO_TOKEN) return false;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.put())) return false;
  }
  std::vector<BYTE> groups = ReadGroupList([&](void* buffer, DWORD size, DWORD* needed) {
    return GetTokenInformation(token.get(), TokenGroups, buffer, size, needed) != FALSE;
  });
  token.reset();
  if (groups.empty()) return false;
  return GroupsContainAdministrators(*reinterpret_cast<const TOKEN_GROUPS*>(groups.data()));
}

}  // namespace app
