// RAII owner of a string list inside library code.
#pragma once

#include <vlibc/list.h>

#include "corelib/internal/block_owner.h"

namespace vexa {

using ListOwner = BlockOwner<VLIBSZLIST, VLIBCSzListFree>;

}  // namespace vexa
