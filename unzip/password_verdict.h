// What an engine report says about an entry's password. The command line
// and the library facade word their reports differently but must agree on
// this judgement: a password that was given and failed is a wrong password,
// one that was never given is a missing one, and an encrypted entry that was
// passed over after a failure earlier in the run was never decoded (its
// "File fails CRC check" report is no verdict on its data).
#pragma once

#include <string>

namespace tl::unzip {

enum class PasswordVerdict {
  NotAboutPassword,  // the report concerns something else
  Missing,           // encrypted, and no password was given nor asked for
  Wrong,             // every password given (or answered) failed
  NotGiven,          // the host was asked and declined to answer
  GivenUp,           // not decoded: a password failed on this or an earlier entry
};

// `code` and `ext` as OnError gives them; `passwordGiven`: the host set a
// password, a list of them or a handler that answers; `passwordFailed`: the
// entry at hand is encrypted and the run has given up its encrypted entries
// (TZipCommon::Encrypted && PasswordAttemptFailed).
PasswordVerdict JudgePassword(int code, const std::string& ext, bool passwordGiven, bool passwordFailed);

}  // namespace tl::unzip
