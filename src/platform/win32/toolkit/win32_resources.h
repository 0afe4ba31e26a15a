// SPDX-License-Identifier: MIT
#pragma once

// Resource numbers of the program's pictures, shared by the resource script
// and the toolkit that loads them from the program's own module.
#define OTBOY_IDI_PROGRAM 1
#define OTBOY_IDI_MUSIC 2
