// The one reader of checksum lists "checksum.vexa" (boot_images.h gives the
// format). Two lists are read with it: the boot partition's own, assembled
// from the update's lines without the trailer, and the update's list, which
// must carry its trailer and may name nothing but regular files below its
// directory (no link on the way, no "..").
#pragma once

#include <span>

namespace vexa::boot {

struct ListRule {
  bool trailer_required = false;
  // The update's list: the list and every file it names are regular files
  // below the directory, reached without following a link.
  bool regular_files_only = false;
  // Files (as the list writes their paths) that must each have an entry.
  std::span<const char *const> must_list{};
};

// 0 when the list of `dir` verifies under the rule, else a VEXA_CKSUM_ERR_ code.
int verify_list(const char *dir, const ListRule &rule);

}  // namespace vexa::boot
