/*
 * String hash: text keys to text values in one heap block (header, an
 * open-addressing slot table and a string pool). Strings are never freed one
 * by one: removing a key or overwriting a value with a longer one leaves dead
 * bytes until the block is rebuilt. Operations that may grow the hash take
 * the address of the caller's pointer and update it after a successful move.
 *
 * Slot order is stable for a given sequence of operations (the hash function
 * and probing are fixed), and enumeration follows it.
 */
#ifndef VLIBC_HASH_H
#define VLIBC_HASH_H

#include <vlibc/export.h>
#include <vlibc/list.h>

typedef struct _tag_VLIBSZHASH_SLOT {
  char *szKey;    /* NULL: empty (szValue NULL too) or removed (szValue set) */
  char *szValue;
} VLIBSZHASH_SLOT;

typedef struct _tag_VLIBSZHASH {
  int cbPool;          /* bytes of the string pool */
  int cbPoolFree;      /* bytes of the pool not yet used */
  int nSlot;           /* number of slots */
  int nEntry;          /* number of keys present */
  char *pNextFree;     /* first unused byte of the pool */
  VLIBSZHASH_SLOT slots[]; /* nSlot slots, then the pool of cbPool bytes */
} VLIBSZHASH, *PVLIBSZHASH;

VLIBC_BEGIN_DECLS

/* New hash with 31 slots and a pool of max(cbPool, 512) bytes; NULL with ERR_OUT_OF_MEMORY. */
VLIBC_API PVLIBSZHASH VLIBCSzHashAlloc(int cbPool);
/*
 * New hash of exactly nSlot slots and cbPool pool bytes; NULL with
 * ERR_OUT_OF_MEMORY, or ERR_BAD_PARAMETER for nSlot < 1 or cbPool < 0.
 */
VLIBC_API PVLIBSZHASH VLIBCSzHashAllocator(int nSlot, int cbPool);
/* Frees the hash; NULL is allowed. */
VLIBC_API void VLIBCSzHashFree(PVLIBSZHASH pHash);

/* Value of szKey, or NULL when absent or an argument is NULL (nothing recorded). */
VLIBC_API const char *VLIBCSzHashGetValue(const VLIBSZHASH *pHash, const char *szKey);
/*
 * Sets szKey to szValue (copies of both). Returns the key's slot index, or -1
 * for a missing argument (nothing recorded) or ERR_OUT_OF_MEMORY (the hash
 * stays as it was). *ppHash may change. Key and value may point into the
 * hash itself.
 */
VLIBC_API int VLIBCSzHashSetValue(PVLIBSZHASH *ppHash, const char *szKey, const char *szValue);
/*
 * Removes szKey and returns its value, still readable until the hash is
 * rebuilt, cleared and refilled, or freed; NULL when absent.
 */
VLIBC_API const char *VLIBCSzHashRemoveKey(PVLIBSZHASH pHash, const char *szKey);
/*
 * Number of keys; when ppList is given, the keys are pushed onto *ppList in
 * slot order (a hash without keys leaves the list untouched). -1 for a NULL
 * hash or a failed push.
 */
VLIBC_API int VLIBCSzHashEnumKey(const VLIBSZHASH *pHash, PVLIBSZLIST *ppList);
/* Removes every key (the pool is reused from its start) and returns the hash. */
VLIBC_API PVLIBSZHASH VLIBCSzHashClear(PVLIBSZHASH pHash);

VLIBC_END_DECLS

#endif
