// RAII owner of a string hash inside library code.
#pragma once

#include <vlibc/hash.h>

#include "corelib/internal/block_owner.h"

namespace vexa {

using HashOwner = BlockOwner<VLIBSZHASH, VLIBCSzHashFree>;

}  // namespace vexa
