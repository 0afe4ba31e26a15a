// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace otboy::linux_backend {

// A video sink's own window on an X display made the program's: titled with the
// file's name (UTF-8), carrying the program's icon and moved over the program's
// window (and kept over it). Talks to the display through a connection of its
// own, which may fail or be lost without harm: the window then stays as the sink
// made it.
void dressVideoWindow(std::uintptr_t window, const std::string& title);

// The icons of an ICO file's uncompressed images as _NET_WM_ICON wants them:
// width, height and the ARGB pixels from the top row down, one image after the
// other. Images it cannot read (PNG inside, odd depths) are left out.
std::vector<std::uint32_t> netWmIconFromIco(const unsigned char* data, std::size_t size);

}  // namespace otboy::linux_backend
