// SPDX-License-Identifier: MIT
#pragma once

namespace otboy::linux_backend {

// From now on, a display connection that a video sink opens and loses ends
// nothing but its picture (Xlib's default ends the process). Lives in the
// program itself, which exports XOpenDisplay to the sinks.
void containVideoDisplayErrors();

}  // namespace otboy::linux_backend
