// Splitting texts into string lists.
#pragma once

#include <vlibc/list.h>

namespace vexa::tokens {

// Pushes the tokens of szText separated by characters of szDelim onto
// *ppList; empty tokens are pushed only when keep_empty is set. Count or -1.
int split(const char *szText, const char *szDelim, PVLIBSZLIST *ppList, bool keep_empty);

}  // namespace vexa::tokens
