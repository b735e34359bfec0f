#pragma once

// What the Linux folder claim lets a test change.

#include <string>

namespace tk::linuxos {

// The folder that holds the users' runtime folders, one named by each
// user's id: "/run/user" unless a test gives its own.
void SetRuntimeRoot(const std::string& root);

}  // namespace tk::linuxos
