// Re-enciphering a stored notification password (shared by the migrations
// of the mail and SMS notification passwords).
#pragma once

#include <cstddef>

namespace vexa::confupgrade {

// Turns the stored value szStored (Base64 of the enciphered password,
// possibly followed by an encoded terminating zero byte) into the plain
// Base64 encoding of the enciphered password, written into szOut.
// cbWork is the size of the working buffer for the deciphered password.
// Returns 0, or -1 after logging (never the password itself). A value whose
// password would come back shortened is refused.
int reencrypt_password(const char *szStored, char *szOut, size_t cbOut, size_t cbWork);

// True when enciphering szPlain gives no zero byte, so that the stored forms
// give it back whole.
bool survives_stored_form(const char *szPlain);

}  // namespace vexa::confupgrade
