// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>

#include "platform/toolkit.h"

namespace otboy::qt {

// The program's pictures, built in as Qt resources; a null icon while the
// build has none.
// Each size is decoded when first shown.
QIcon assetIcon(toolkit::Asset asset);

}  // namespace otboy::qt
