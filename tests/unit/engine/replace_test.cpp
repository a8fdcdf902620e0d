// Files in use and the leftovers of killed runs: a program running from the
// file an entry replaces, and the temporary ".tlz….part" files of a run that
// was killed, which a later run into the same folder removes once their
// writer is gone.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "engine_test_util.h"
#include "platform/platform.h"

using namespace tl::unzip;
using namespace tl::test;

namespace {

// Whether `name` has the shape of the engine's temporary names.
bool OwnTemp(const std::string& name, const char* suffix) {
  uint32_t pid = 0;
  return tl::platform::IsOwnTempName(name, suffix, &pid);
}

std::vector<std::string> OwnPartsIn(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder))
    if (OwnTemp(Utf8(e.path().filename()), ".part")) out.push_back(Utf8(e.path().filename()));
  return out;
}

void ExtractAll(const fs::path& archive, const fs::path& out, Recorder& r) {
  TUnZip z;
  r.Attach(z);
  z.SetArchiveFile(Utf8(archive));
  z.SetFileSpec({"*.*"});
  z.SetExtractDir(Utf8(out));
  z.Extract();
}

#ifdef _WIN32

// This test program is its own helper process, told by its environment what
// to be: TL_TEST_HOLD makes it a program that runs until its input closes;
// TL_TEST_PART_IN a writer that begins an output file in that folder and is
// killed while it writes. Either says on its output that it is ready.
int HelperMain() {
  wchar_t folder[2048];
  const bool writer = GetEnvironmentVariableW(L"TL_TEST_PART_IN", folder, 2048) > 0;
  if (!writer && GetEnvironmentVariableW(L"TL_TEST_HOLD", nullptr, 0) == 0) return 0;
  tl::platform::File part;
  std::string name;
  if (writer && part.CreateTemp(Utf8(fs::path(folder)), &name)) part.Write("cut short", 9);
  DWORD n = 0;
  char c = 'r';
  ::WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), &c, 1, &n, nullptr);
  while (::ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n) {
  }
  ExitProcess(0);
}
const int kHelper = HelperMain();

fs::path OwnProgram() {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return fs::path(std::wstring(self, n));
}

// A copy of this program at `exe` (or the program itself), run as a helper.
class Helper {
 public:
  Helper(const fs::path& exe, const wchar_t* variable, const std::wstring& value) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, outWrite = nullptr;
    if (!CreatePipe(&inRead, &inWrite_, &inherit, 0) || !CreatePipe(&outRead_, &outWrite, &inherit, 0)) return;
    SetHandleInformation(inWrite_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = outWrite;
    si.hStdError = outWrite;
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    PROCESS_INFORMATION pi{};
    SetEnvironmentVariableW(variable, value.c_str());
    const bool made = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableW(variable, nullptr);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    if (!made) return;
    process_ = pi.hProcess;
    CloseHandle(pi.hThread);
    char c = 0;
    DWORD n = 0;
    ready_ = ::ReadFile(outRead_, &c, 1, &n, nullptr) && n == 1;
  }
  ~Helper() { Kill(); }
  bool Ready() const { return ready_; }
  void Kill() {
    if (process_) {
      TerminateProcess(process_, 9);
      WaitForSingleObject(process_, 60000);
      CloseHandle(process_);
      process_ = nullptr;
    }
    if (inWrite_) CloseHandle(inWrite_);
    if (outRead_) CloseHandle(outRead_);
    inWrite_ = outRead_ = nullptr;
  }

 private:
  HANDLE process_ = nullptr, inWrite_ = nullptr, outRead_ = nullptr;
  bool ready_ = false;
};

// Begins an output file in `folder` in another process and kills it there.
void KillAWriterIn(const fs::path& folder) {
  Helper writer(OwnProgram(), L"TL_TEST_PART_IN", folder.wstring());
  ASSERT_TRUE(writer.Ready());
  writer.Kill();
}

// Holds a file as a writer on another machine would (open, no delete
// sharing): the process id in its name means nothing here.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const fs::path& file)
      : h_(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr)) {}
  ~HeldElsewhere() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  bool Held() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

// The files Windows deletes at the next restart.
std::wstring PendingDeletions() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0, KEY_QUERY_VALUE,
                    &key) != ERROR_SUCCESS)
    return {};
  DWORD type = 0, size = 0;
  std::wstring value;
  if (RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    value.resize(size / sizeof(wchar_t) + 1);
    RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    std::replace(value.begin(), value.end(), L'\0', L'|');
  }
  RegCloseKey(key);
  return value;
}

#else

void KillAWriterIn(const fs::path& folder) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(ready[0]);
    tl::platform::File part;
    std::string name;
    if (part.CreateTemp(Utf8(folder), &name)) part.Write("cut short", 9);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char c = 0;
  EXPECT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
}

// Holds a file as a writer on another machine would (locked while it
// writes): the process id in its name means nothing here.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const fs::path& file) : fd_(open(file.c_str(), O_RDWR)) {
    if (fd_ >= 0 && flock(fd_, LOCK_EX) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~HeldElsewhere() {
    if (fd_ >= 0) close(fd_);
  }
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_;
};

#endif

// A run killed while it wrote leaves its output under a temporary name; the
// next run that writes into that folder removes it. What it keeps: the file
// of a run still writing (this process holds one open), one held by a writer
// elsewhere, files of other shapes, and folders the run does not write into.
TEST(LeftoversOfKilledRuns, GoWithTheNextRunIntoTheirFolder) {
  TempDir t;
  const fs::path out = t / "out";
  for (const char* folder : {"", "sub", "held", "untouched"}) {
    fs::create_directories(out / folder);
    KillAWriterIn(out / folder);
    ASSERT_EQ(OwnPartsIn(out / folder).size(), 1u) << folder;
  }
  HeldElsewhere held(out / "held" / OwnPartsIn(out / "held")[0]);
  ASSERT_TRUE(held.Held());
  tl::platform::File live;
  std::string liveName;
  ASSERT_TRUE(live.CreateTemp(Utf8(out), &liveName));
  WriteFile(out / ".tlzsomething.part", "a user's file");
  WriteFile(out / "notes.part", "a user's file");
  WriteFile(t / "a.zip",
            BuildZip({ZEntry{"a.txt", "alpha"}, ZEntry{"sub/b.txt", "beta"}, ZEntry{"held/c.txt", "gamma"}}));

  Recorder r;
  ExtractAll(t / "a.zip", out, r);
  EXPECT_EQ(r.Passed(), 3);
  EXPECT_TRUE(r.errors.empty());
  // The platform names it as the engine does, with '\\' between folders.
  EXPECT_EQ(OwnPartsIn(out), std::vector<std::string>{liveName.substr(liveName.find_last_of('\\') + 1)});
  EXPECT_TRUE(OwnPartsIn(out / "sub").empty());
  EXPECT_EQ(OwnPartsIn(out / "held").size(), 1u);
  EXPECT_EQ(OwnPartsIn(out / "untouched").size(), 1u);
  EXPECT_TRUE(fs::exists(out / ".tlzsomething.part"));
  EXPECT_TRUE(fs::exists(out / "notes.part"));
  live.Close();
}

#ifdef _WIN32

// Windows will not replace the file of a running program, but lets it be
// renamed: the old file steps aside and is deleted, or marked for deletion
// at the next restart while it still runs. A file that may not even be
// renamed (open without delete sharing) stays as it was, and the refusal
// says why.
TEST(ReplacingInUse, ARunningProgramIsReplacedAFileHeldOpenIsNot) {
  struct Case {
    const char* what;
    bool runs;  // else held open by this process
    bool replaced;
  };
  for (const Case& c : {Case{"running program", true, true}, Case{"held open", false, false}}) {
    SCOPED_TRACE(c.what);
    TempDir t;
    const fs::path out = t / "out";
    fs::create_directories(out);
    const fs::path exe = out / "app.exe";
    fs::copy_file(OwnProgram(), exe);
    const std::string old = ReadFile(exe);
    WriteFile(t / "a.zip", BuildZip({ZEntry{"app.exe", "new program"}}));
    std::unique_ptr<Helper> running;
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.runs) {
      running = std::make_unique<Helper>(exe, L"TL_TEST_HOLD", L"1");
      ASSERT_TRUE(running->Ready());
    } else {
      held = CreateFileW(exe.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }

    Recorder r;
    ExtractAll(t / "a.zip", out, r);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    EXPECT_EQ(r.Passed(), c.replaced ? 1 : 0);
    EXPECT_EQ(ReadFile(exe) == "new program", c.replaced);
    if (!c.replaced) {
      EXPECT_TRUE(ReadFile(exe) == old);
      ASSERT_EQ(r.Count(25215), 1);
      EXPECT_FALSE(r.errors[0].ext.empty());
    }
    // The old program: gone, or under a hidden name of ours that Windows
    // deletes at the next restart.
    const std::wstring pending = PendingDeletions();
    for (const auto& e : fs::directory_iterator(out)) {
      const std::string name = Utf8(e.path().filename());
      if (name == "app.exe") continue;
      EXPECT_TRUE(c.replaced && OwnTemp(name, ".old")) << name;
      EXPECT_TRUE(GetFileAttributesW(e.path().c_str()) & FILE_ATTRIBUTE_HIDDEN) << name;
      EXPECT_NE(pending.find(e.path().wstring()), std::wstring::npos) << name;
    }
    if (running) running->Kill();
  }
}

#endif

}  // namespace
