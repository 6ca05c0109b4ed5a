/*
 * String list: an ordered sequence of texts kept, with its header and item
 * array, in one heap block. Strings are stored from the end of the block
 * downward; the item array grows upward after the header. An operation that
 * needs room may move the block, so the adding operations take the address of
 * the caller's pointer and update it (only after a successful move).
 *
 * An item that points at the block's last byte (`pEmpty`, always zero) is a
 * hole: it reads as an empty text and is skipped by searches, unions,
 * enumeration and sorting. Holes appear when an item is inserted beyond the
 * end of the list.
 *
 * The list is freed with VLIBCSzListFree (one call), and can be stored as a
 * single image with VLIBCListDBPack / VLIBCListDBUnpack.
 */
#ifndef VLIBC_LIST_H
#define VLIBC_LIST_H

#include <vlibc/export.h>

/* Sort modes (VLIBCSzListSort); 0 is unsorted. When both bits are set, bytes win. */
#define LIST_SORT_BYTES   0x1   /* ascending by byte comparison */
#define LIST_SORT_NOCASE  0x10  /* ascending by VLIBCUnicodeUTF8StrCaseCmp */
/* VLIBCSzListOr: build a new list instead of changing the first one. */
#define LIST_OR_NEW       0x1000

typedef struct _tag_VLIBSZLIST {
  int cbBlock;       /* total bytes of the block */
  int nItem;         /* number of items */
  int cbFree;        /* bytes between the end of the item array and pLow */
  int nSortType;     /* 0, LIST_SORT_BYTES or LIST_SORT_NOCASE */
  char *pLow;        /* lowest byte used by strings */
  char *pEmpty;      /* last byte of the block, always zero; items here are holes */
  char *pszItem[];   /* nItem pointers into the block */
} VLIBSZLIST, *PVLIBSZLIST;

VLIBC_BEGIN_DECLS

/* New empty list in a block of max(cbBlock, 512) bytes; NULL with ERR_OUT_OF_MEMORY. */
VLIBC_API PVLIBSZLIST VLIBCSzListAlloc(int cbBlock);
/* Frees the list; NULL is allowed. */
VLIBC_API void VLIBCSzListFree(PVLIBSZLIST pList);
/*
 * A copy of the list in a block of twice the size (strings stored again from
 * the end, item 0 highest; holes kept); the old block is freed. NULL with
 * ERR_OUT_OF_MEMORY (the old list then stays valid) or ERR_BAD_PARAMETER.
 */
VLIBC_API PVLIBSZLIST VLIBCSzListExpand(PVLIBSZLIST pList);

/* Item text (empty text for a hole); NULL with ERR_BAD_PARAMETER when index is outside 0..count-1. */
VLIBC_API const char *VLIBCSzListGet(const VLIBSZLIST *pList, int idx);

/*
 * Inserts a copy of szText at idx (holes fill any gap beyond the end). In a
 * sorted list the index is ignored and the text goes to its place in the
 * order (before an equal item). Returns the new item's index, or -1 with
 * ERR_BAD_PARAMETER (missing pointer, negative index) or ERR_OUT_OF_MEMORY.
 * *ppList may change.
 */
VLIBC_API int VLIBCSzListInsert(PVLIBSZLIST *ppList, int idx, const char *szText);
/* VLIBCSzListInsert at the current count. */
VLIBC_API int VLIBCSzListPush(PVLIBSZLIST *ppList, const char *szText);
/* VLIBCSzListInsert at index 0. */
VLIBC_API int VLIBCSzListUnshift(PVLIBSZLIST *ppList, const char *szText);

/*
 * Index of the first item byte-equal to szText (holes skipped), or -1.
 * Binary search in a LIST_SORT_BYTES list; refused in a LIST_SORT_NOCASE
 * list. ERR_BAD_PARAMETER for a missing pointer or a refused list.
 */
VLIBC_API int VLIBCSzListFind(const VLIBSZLIST *pList, const char *szText);
/*
 * Index of an item equal to szText ignoring case (VLIBCUnicodeUTF8StrCaseCmp;
 * a comparison error counts as not equal), or -1. Refused in a
 * LIST_SORT_BYTES list. ERR_BAD_PARAMETER for a missing pointer or a refused list.
 */
VLIBC_API int VLIBCSzListCaseFind(const VLIBSZLIST *pList, const char *szText);

/*
 * Removes the item at idx and returns its text, which stays readable until
 * the list is cleared, expanded or freed. NULL with ERR_BAD_PARAMETER for an
 * index outside 0..count-1.
 */
VLIBC_API const char *VLIBCSzListRemove(PVLIBSZLIST pList, int idx);
/* Removes the last item (as VLIBCSzListRemove). */
VLIBC_API const char *VLIBCSzListPop(PVLIBSZLIST pList);
/* Removes the first item (as VLIBCSzListRemove). */
VLIBC_API const char *VLIBCSzListShift(PVLIBSZLIST pList);

/* Empties the list (its sort mode stays) and returns it; NULL does nothing. */
VLIBC_API PVLIBSZLIST VLIBCSzListClear(PVLIBSZLIST pList);
/*
 * Sorts the list by LIST_SORT_BYTES (wins when both bits are set) or
 * LIST_SORT_NOCASE, removing holes, and records the mode. Mode 0 only marks
 * the list unsorted. NULL does nothing.
 */
VLIBC_API void VLIBCSzListSort(PVLIBSZLIST pList, int mode);
/* Removes the holes. NULL does nothing. */
VLIBC_API void VLIBCSzListCompact(PVLIBSZLIST pList);

/*
 * Union of *ppFirst and pSecond. With LIST_OR_NEW the result is a new list
 * and *ppFirst is unchanged; otherwise *ppFirst (holes removed) is extended
 * in place and the pointer updated when the block moves. Items of the second
 * list (in order, holes skipped) are added when no equal item is in the
 * result yet; equality is the comparison of a sorted list (the first one's
 * when both are), else byte comparison. A sorted result keeps its order and
 * mode. Returns the resulting list, or NULL with ERR_BAD_PARAMETER (missing
 * pointer, lists sorted with different modes) or ERR_OUT_OF_MEMORY.
 */
VLIBC_API PVLIBSZLIST VLIBCSzListOr(PVLIBSZLIST *ppFirst, const VLIBSZLIST *pSecond, int mode);

/*
 * Packed image of the list: a byte copy of its block in which pLow, pEmpty
 * and every item pointer hold offsets from the start of the block. cbImage
 * must be at least the list's block size; bytes beyond it are zero. Returns
 * a new block (free() it, or VLIBCSzListFree), or NULL with ERR_BAD_PARAMETER
 * or ERR_OUT_OF_MEMORY.
 */
VLIBC_API void *VLIBCListDBPack(const VLIBSZLIST *pList, int cbImage);
/*
 * New list from a packed image of cbImage bytes. The image is checked
 * (offsets, counts and string terminators inside the block) before use: a
 * damaged image gives NULL with ERR_BAD_PARAMETER; ERR_OUT_OF_MEMORY as usual.
 */
VLIBC_API PVLIBSZLIST VLIBCListDBUnpack(const void *pImage, int cbImage);

VLIBC_END_DECLS

#endif
