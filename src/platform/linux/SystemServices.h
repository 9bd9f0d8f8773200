#pragma once
// The system's own services behind the platform interfaces, made by the Linux backends.

#include "platform/AppPaths.h"
#include "platform/RandomSource.h"
#include "platform/SecretStore.h"
#include "platform/UserDefaults.h"
#include "platform/WallClock.h"

#include <memory>
#include <string_view>

namespace corvane {

// The user's folders: $XDG_CONFIG_HOME/CorvaneReceiver, $XDG_STATE_HOME/CorvaneReceiver and
// $XDG_CONFIG_HOME, with the XDG fall-backs under the home folder.
const AppPaths& systemPaths();

// The defaults of an application identifier, kept in "<identifier>.json" in the paths' defaults
// folder; the file is made on the first write. An identifier that cannot name a file (empty, a
// path separator, a leading dot) gives defaults that live in memory only and report every write
// as failed.
std::unique_ptr<UserDefaults> openUserDefaults(const AppPaths& paths, std::string_view identifier);

// The same, but none when nothing has ever been stored for that identifier.
std::unique_ptr<UserDefaults> openStoredUserDefaults(const AppPaths& paths, std::string_view identifier);

// The user's keyring through the Secret Service.
std::unique_ptr<SecretStore> makeSystemSecretStore();

// The system's calendar clock.
WallClock& systemWallClock();

// The operating system's cryptographically secure source.
RandomSource& systemRandom();

} // namespace corvane
