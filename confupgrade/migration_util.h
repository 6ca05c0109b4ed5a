// Small helpers shared by the migrations.
#pragma once

#include <memory>

#include <vlibc/list.h>

#include "corelib/internal/list_owner.h"

namespace vexa::confupgrade {

inline constexpr const char *kInfoConf = "/etc/vexainfo.conf";
inline constexpr const char *kInfoDefaults = "/etc.defaults/vexainfo.conf";
// Line format of every key written into /etc/vexainfo.conf.
inline constexpr const char *kInfoFormat = "%s=\"%s\"\n";
// Entry format of sections written with quoted values.
inline constexpr const char *kQuotedEntry = "\t%s=\"%s\"\n";

// The migrations own their string lists with vexa::ListOwner.
using vexa::ListOwner;

}  // namespace vexa::confupgrade

namespace vexa::confupgrade {

// Week string of a scheduler task from a crontab weekday mask: character i
// is "1" when bit i (day i, 0 = Sunday) is set.
inline void week_from_mask(unsigned mask, char (&week)[8]) {
  for (int i = 0; i < 7; ++i) week[i] = (mask >> i) & 1u ? '1' : '0';
  week[7] = '\0';
}

}  // namespace vexa::confupgrade

namespace vexa::confupgrade {

// Renames key `from` of /etc/vexainfo.conf to `to` (value read into 32
// bytes, written with kInfoFormat); the old key goes only once the new one
// is written. An absent key is logged and is no failure (0); -1 when writing
// or removing failed. `sep` follows the final "." of the messages.
int rename_info_key(const char *from, const char *to, const char *sep);

}  // namespace vexa::confupgrade
