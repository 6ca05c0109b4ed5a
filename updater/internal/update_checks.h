// The checks an update run makes before its first write, in the run's order.
// The update run and vexaupdate-plan both go through these, so that the plan
// refuses what the run refuses, with the same result.
#pragma once

#include <functional>
#include <memory>

#include <platform/mtd_abi.h>

#include "updater/version.h"

namespace updt {

struct UpdateChecks {
  bool analysis = true;     // false for -r and -g, which skip it (never the signature)
  int networkInstall = 0;   // the installer environment (gblNetworkInstall)
  int signature = 0;        // out: UPDT_SIGNATURE_* (updater/signature.h)
  UPDT_VERSION version{};   // out: the update's version record, when analysed
};

// In this order, up to the first refusal: the manifest and its signature of
// the update directory `dir` (27); the analysis (versions, model, space);
// then `analysed` (the run reports the analysis' end there and reserves the
// MTD driver buffer; a result other than 0 ends the checks with it); then the
// update's images against its checksum list (19). Returns 0 or that result.
int check_update(const char *dir, UpdateChecks &c, const std::function<int()> &analysed);

// The flash partition directory on `dev` (gszDevMtdPartition), read and checked
// (a torn one is not planned from). 0, or 18 when it cannot be read or is
// inconsistent (16 when there is no memory for it); the entries that were
// read are in `fis` / `count` in both cases.
int read_flash_directory(const char *dev, std::unique_ptr<VEXA_FIS_DESC[]> &fis, int &count);

}  // namespace updt
