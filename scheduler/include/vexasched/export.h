/* Symbol export for the task scheduler: everything is hidden unless marked. */
#ifndef VEXASCHED_EXPORT_H
#define VEXASCHED_EXPORT_H

#define VEXASCHED_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define VEXASCHED_BEGIN_DECLS extern "C" {
#define VEXASCHED_END_DECLS }
#else
#define VEXASCHED_BEGIN_DECLS
#define VEXASCHED_END_DECLS
#endif

#endif
