/*
 * settings_file: sets KEY to VALUE in the key-value settings file FILE
 * through the installed core library, reads it back and prints it.
 *
 *   settings_file FILE KEY VALUE
 *
 * Build against an installed tree with pkg-config only:
 *   cc settings_file.c $(pkg-config --cflags --libs vlibc) -o settings_file
 */
#include <stdio.h>

#include <vlibc/error.h>
#include <vlibc/keyvalue.h>

int main(int argc, char **argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: settings_file FILE KEY VALUE\n");
    return 2;
  }
  const char *file = argv[1], *key = argv[2], *value = argv[3];
  if (VLIBCFileSetKeyValue(file, key, value, "%s=\"%s\"\n") < 0) {
    fprintf(stderr, "settings_file: cannot set %s in %s (error 0x%04X)\n", key, file,
            (unsigned)VLIBCErrGet());
    return 1;
  }
  char read_back[256];
  if (VLIBCFileGetKeyValue(file, key, read_back, (int)sizeof read_back, 0) <= 0) {
    fprintf(stderr, "settings_file: cannot read %s from %s (error 0x%04X)\n", key, file,
            (unsigned)VLIBCErrGet());
    return 1;
  }
  printf("%s=%s\n", key, read_back);
  return 0;
}
