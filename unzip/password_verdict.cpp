#include "unzip/password_verdict.h"

#include "unzip/messages.h"

namespace tl::unzip {

PasswordVerdict JudgePassword(int code, const std::string& ext, bool passwordGiven, bool passwordFailed,
                              bool passwordUnconfirmed) {
  switch (code) {
    case 25281:  // no handler to ask: the passwords given, if any, all failed
      if (ext != "OnGetPassword") return PasswordVerdict::NotAboutPassword;
      return passwordGiven ? PasswordVerdict::Wrong : PasswordVerdict::Missing;
    case 25717:  // the handler's answer failed, or it declined (the text is then "User canceled")
      return ext == MessageText(25361) ? PasswordVerdict::NotGiven : PasswordVerdict::Wrong;
    case 25151:  // the CRC check: of an entry never decoded, or decoded with an untried password
      if (passwordFailed) return PasswordVerdict::GivenUp;
      return passwordUnconfirmed ? PasswordVerdict::WrongOrDamaged : PasswordVerdict::NotAboutPassword;
    default:
      return PasswordVerdict::NotAboutPassword;
  }
}

}  // namespace tl::unzip
