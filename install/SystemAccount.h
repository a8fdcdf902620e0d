// Whether the installer runs as the system account (LocalSystem), as a
// management agent starts it: that account's profile is seen by no user.
#pragma once

namespace install {

bool RunsAsLocalSystem();

}  // namespace install
