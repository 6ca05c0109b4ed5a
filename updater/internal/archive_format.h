// The decompressor of the root-file-system archive "hda1.tgz": an xz
// archive, or a zstd one, told apart by the magic bytes at its start.
#pragma once

namespace updt {

// The program that turns the archive, on its standard input, into the plain
// tar on its standard output: `program` run with the one option `option`.
struct Decompressor {
  const char *program;
  const char *option;
};

// "/usr/bin/zstd -dc" for an archive that begins with the zstd frame magic
// 28 B5 2F FD; "/usr/bin/xz -cd" for anything else (xz's own archives, and a
// damaged or unreadable archive too, which xz then refuses as it always did).
// Reads the first four bytes of `fd` at offset 0 without moving its offset.
const Decompressor &archive_decompressor(int fd);

// The same for the archive at `path`, opened without following a link and
// without waiting (a FIFO is never read): anything but a regular file that
// can be read gets xz.
const Decompressor &archive_decompressor(const char *path);

}  // namespace updt
