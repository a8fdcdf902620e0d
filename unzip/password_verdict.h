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
  WrongOrDamaged,    // decoded with a password no entry had confirmed, and failed its check
};

// `code` and `ext` as OnError gives them; `passwordGiven`: the host set a
// password, a list of them or a handler that answers; `passwordFailed`: the
// entry at hand is encrypted and the run has given up its encrypted entries
// (TZipCommon::Encrypted && PasswordAttemptFailed); `passwordUnconfirmed`:
// the entry is encrypted and no encrypted entry of the run has passed its
// check yet. The header's check byte lets one wrong password in 256 through
// (one in 65536 for AES): such a password decodes garbage, and the entry's
// failed check is then as likely a wrong password as damaged data.
PasswordVerdict JudgePassword(int code, const std::string& ext, bool passwordGiven, bool passwordFailed,
                              bool passwordUnconfirmed = false);

}  // namespace tl::unzip
