// The administrator check's group scan and group-list reading.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AdminCheck.h"

namespace {

// Builds a TOKEN_GROUPS list in one buffer from well-known SIDs.
class GroupList {
 public:
  // The buffer starts at the largest SID size; CreateWellKnownSid writes the real length into
  // size, and the resize trims the copy so Build packs only the SID's own bytes.
  void Add(WELL_KNOWN_SID_TYPE type, DWORD attributes) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD size = static_cast<DWORD>(sid.size());
    CreateWellKnownSid(type, nullptr, sid.data(), &size);
    sid.resize(size);
    sids_.push_back(sid);
    attributes_.push_back(attributes);
  }
  // Filler groups: S-1-5-21-1-2-3-<rid>, to make the list long.
  void AddDomainGroups(int count) {
    for (int i = 0; i < count; ++i) {
      SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
      PSID sid = nullptr;
      // Five subauthorities give S-1-5-21-1-2-3-(1000+i), a SID of 8 + 5*4 = 28 bytes; its bytes
      // are copied out before FreeSid releases it.
      AllocateAndInitializeSid(&nt, 5, 21, 1, 2, 3, 1000 + i, 0, 0, 0, &sid);
      BYTE* p = static_cast<BYTE*>(sid);
      sids_.emplace_back(p, p + GetLengthSid(sid));
      attributes_.push_back(SE_GROUP_ENABLED);
      FreeSid(sid);
    }
  }
  const TOKEN_GROUPS& Build() {
    // The SID_AND_ATTRIBUTES array follows GroupCount, and the SIDs are packed after it in the
    // order added; the Sid pointers aim into buffer_, so the returned reference holds only until
    // the next Build or the list's end.
    size_t header = offsetof(TOKEN_GROUPS, Groups) + sids_.size() * sizeof(SID_AND_ATTRIBUTES);
    size_t total = header;
    for (auto& s : sids_) total += s.size();
    buffer_.assign(total, 0);
    auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer_.data());
    groups->GroupCount = static_cast<DWORD>(sids_.size());
    size_t offset = header;
    for (size_t i = 0; i < sids_.size(); ++i) {
      memcpy(buffer_.data() + offset, sids_[i].data(), sids_[i].size());
      groups->Groups[i].Sid = buffer_.data() + offset;
      groups->Groups[i].Attributes = attributes_[i];
      offset += sids_[i].size();
    }
    return *groups;
  }
  // Zero until Build has run.
  size_t Size() const { return buffer_.size(); }

 private:
  std::vector<std::vector<BYTE>> sids_;
  std::vector<DWORD> attributes_;
  std::vector<BYTE> buffer_;
};

TEST(AdministratorCheck, GroupScan) {
  struct Case {
    const char* name;
    bool with_admins;
    DWORD admin_attributes;
    int filler;
    bool expected;
  };
  const Case cases[] = {
      {"present", true, SE_GROUP_ENABLED, 2, true},
      {"absent", false, 0, 3, false},
      // A membership kept only for deny checks counts as well.
      {"present only for deny", true, SE_GROUP_USE_FOR_DENY_ONLY, 2, true},
      {"present after more than 1 KB of groups", true, SE_GROUP_ENABLED, 60, true},
  };
  for (const Case& c : cases) {
    GroupList list;
    list.Add(WinWorldSid, SE_GROUP_ENABLED);
    list.AddDomainGroups(c.filler);
    if (c.with_admins) list.Add(WinBuiltinAdministratorsSid, c.admin_attributes);
    const TOKEN_GROUPS& groups = list.Build();
    // Only the long case checks the size: the 60 filler SIDs alone take 60*28 = 1680 bytes, so the
    // administrators' entry lies past the first kilobyte.
    if (c.filler >= 60) {
      EXPECT_GT(list.Size(), 1024u);
    }
    EXPECT_EQ(app::GroupsContainAdministrators(groups), c.expected) << c.name;
  }
}

TEST(AdministratorCheck, GroupListLargerThanOneKilobyteIsReadWhole) {
  GroupList list;
  list.AddDomainGroups(80);
  list.Add(WinBuiltinAdministratorsSid, SE_GROUP_ENABLED);
  const TOKEN_GROUPS& source = list.Build();
  const DWORD needed_size = static_cast<DWORD>(list.Size());
  int calls = 0;
  // The callback acts as the system's group query does: when the offered buffer is smaller than
  // needed_size, it reports that size and ERROR_INSUFFICIENT_BUFFER. ReadGroupList must then retry
  // with the reported size, hence the two calls.
  std::vector<BYTE> read = app::ReadGroupList([&](void* buffer, DWORD size, DWORD* needed) {
    ++calls;
    *needed = needed_size;
    if (size < needed_size) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return false;
    }
    // Copy and re-point the SIDs into the caller's buffer, as the system does.
    memcpy(buffer, &source, needed_size);
    auto* groups = static_cast<TOKEN_GROUPS*>(buffer);
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
      // memcpy copied pointers that still aim into the list's buffer; each is moved by its offset
      // from the source start so it points into the caller's copy.
      groups->Groups[i].Sid = static_cast<BYTE*>(buffer) +
                              (static_cast<const BYTE*>(source.Groups[i].Sid) -
                               reinterpret_cast<const BYTE*>(&source));
    }
    return true;
  });
  EXPECT_EQ(calls, 2);
  ASSERT_GE(read.size(), needed_size);
  EXPECT_TRUE(
      app::GroupsContainAdministrators(*reinterpret_cast<const TOKEN_GROUPS*>(read.data())));
}

// A failure other than an insufficient buffer is expected to give an empty list, without a retry
// of the read.
TEST(AdministratorCheck, OtherReadFailuresGiveNoList) {
  auto failing = [](void*, DWORD, DWORD*) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  };
  EXPECT_TRUE(app::ReadGroupList(failing).empty());
}

TEST(AdministratorCheck, EveryUserIsAnAdministratorUnderWine) {
  EXPECT_TRUE(app::IsAdministrator());
}

}  // namespace
