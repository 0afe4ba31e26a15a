// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace otboy::test {

// The management route's calls as the doubles log them.
inline const std::string kMonikerCall =
    "bindMoniker winmgmts:{impersonationLevel=impersonate,(Shutdown)}//./root/cimv2";
inline const std::string kQueryCall =
    "ExecQuery SELECT * FROM Win32_OperatingSystem WHERE Primary=true";

}  // namespace otboy::test
