/*
 * Stand-ins for the appliance's network service management: the PPPoE
 * link state and the announcement of changed network settings.
 */
#ifndef APPLIANCE_NETMGMT_H
#define APPLIANCE_NETMGMT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Process file of the PPPoE daemon; the link is up while it names a live process. */
#define SZF_PPPOE_PID "/var/run/ppp0.pid"
/* Where the stand-ins note what they were asked to do, one line each. */
#define SZF_APPLIANCE_EVENTS "/var/run/vexamgmt.events"

/* 1 when the PPPoE link is up, else 0. */
int VEXANetPPPoEIsLinkUp(void);

/*
 * Tells the DDNS daemon and the network services that the resolver
 * configuration changed (line "resolver changed"). Returns 0 or -1.
 */
int VEXANetResolverChangedNotify(void);

#ifdef __cplusplus
}
#endif

#endif
