/* The settings library: every public header at once. */
#ifndef VEXASETTINGS_VEXASETTINGS_H
#define VEXASETTINGS_VEXASETTINGS_H

#include <vexasettings/ddns.h>
#include <vexasettings/net.h>
#include <vexasettings/service.h>
#include <vexasettings/zone.h>

#endif
