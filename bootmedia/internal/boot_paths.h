// Paths of the boot-partition images and their backup.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "bootmedia/boot_images.h"
#include "bootmedia/boot_lock.h"
#include "bootmedia/internal/context.h"

namespace vexa::boot {

// "/tmp/bootmnt/<file>"
inline std::string boot_image(std::string_view file) {
  return std::string(VEXA_BOOT_MOUNT_POINT) + "/" + std::string(file);
}

// "<volume>/vexab@ckup"
inline std::string image_backup_dir() {
  return std::string(context().szVolume) + "/" + VEXA_BOOT_BACKUP_DIR;
}

// "<volume>/vexab@ckup/<file>"
inline std::string image_backup(std::string_view file) {
  return image_backup_dir() + "/" + std::string(file);
}

// Runs a command line: true when it ran and exited with status 0.
bool run_shell(const std::string &cmd);

}  // namespace vexa::boot
