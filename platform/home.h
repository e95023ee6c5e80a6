// The user's home folder, for the per-user defaults of the store and state
// folders (internal).
#pragma once
#include <string>

namespace plat {

// HOME, else the user's entry in the password database (services often run
// without HOME); else a folder named after the user id under /tmp. Never a
// folder shared by every user, where another user could plant settings.
std::string user_home();

}  // namespace plat
