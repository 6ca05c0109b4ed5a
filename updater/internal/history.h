// The update history: one line per run, appended to UPDT_HISTORY_FILE
// (format in man/updater.8).
#pragma once

#include <string>

#define UPDT_HISTORY_FILE "/var/log/vexaupdate.history"

namespace updt {

// "YYYY/MM/DD HH:MM:SS", local time.
std::string time_stamp();

// Appends "<when>\t<from>\t<to>\t<outcome>\t<code>\t<recovered>\n"; code < 0
// is written "-". Best effort: a run never fails for its history.
void history_append(const std::string &when, const std::string &from, const std::string &to,
                    const char *outcome, int code, bool recovered);

}  // namespace updt
