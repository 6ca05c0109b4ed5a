/* Symbol export of the settings library: everything is hidden unless marked. */
#ifndef VEXASETTINGS_EXPORT_H
#define VEXASETTINGS_EXPORT_H

#define VEXASETTINGS_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define VEXASETTINGS_BEGIN_DECLS extern "C" {
#define VEXASETTINGS_END_DECLS }
#else
#define VEXASETTINGS_BEGIN_DECLS
#define VEXASETTINGS_END_DECLS
#endif

#endif
