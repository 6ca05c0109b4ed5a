// Which run journals this appliance's updater wrote itself.
//
// The journal lives in the update directory, which the caller fills with
// whatever it was given (an uploaded directory may carry a journal and
// saved copies of its own). Recovery writes the flash from what the
// journal describes, so it is taken only when its SHA-256 is on the
// updater's own record, UPDT_JOURNAL_TRUST_FILE, kept on the system
// partition in a directory only root may enter: one line per digest.
//
// While a run's journal says the boot media may differ from the saved
// originals (flashing, rolling-back), the record names it. Before such a
// journal is written, its digest joins the record (the previous one stays
// until the journal is in place, so a kill in between leaves a journal the
// record names); once it is written, the record names only it. When the
// journal leaves those states, the record goes.
#pragma once

#include <string>
#include <vector>

#define UPDT_JOURNAL_TRUST_DIR "/usr/vexa/etc/private"
#define UPDT_JOURNAL_TRUST_FILE "/usr/vexa/etc/private/update.journal.sha256"

namespace updt {

// The digests on the record; empty when there is none, or when the record
// is not a regular file of root's (or this user's) that only it may write.
std::vector<std::string> trusted_journals();

// Replaces the record by `digests` (rewrite protocol, directory synced).
bool trust_journals(const std::vector<std::string> &digests);

// Removes the record; true when it is gone.
bool trust_none();

}  // namespace updt
