/* Symbol export for the core library: everything is hidden unless marked. */
#ifndef VLIBC_EXPORT_H
#define VLIBC_EXPORT_H

#define VLIBC_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define VLIBC_BEGIN_DECLS extern "C" {
#define VLIBC_END_DECLS }
#else
#define VLIBC_BEGIN_DECLS
#define VLIBC_END_DECLS
#endif

#endif
