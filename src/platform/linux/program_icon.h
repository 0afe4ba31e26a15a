// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

namespace otboy::linux_backend {

// assets/otboy.ico as it stands, built in (the media module finds no files of its own).
extern const unsigned char kProgramIcon[];
extern const std::size_t kProgramIconSize;

}  // namespace otboy::linux_backend
