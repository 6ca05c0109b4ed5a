/*
 * Stand-ins for the appliance's service and firewall management: the port
 * conflict check over the registered services, the firewall's service
 * check, the reload of the firewall rules and the announcement of changed
 * services.
 */
#ifndef APPLIANCE_SERVICE_MGMT_H
#define APPLIANCE_SERVICE_MGMT_H

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Is any port of szPorts ("20,21:23") with a protocol of szProtocols
 * ("tcp,udp") registered by another service? Every section of every
 * service file in "/usr/vexa/etc/services.d" and "/usr/local/etc/services.d"
 * is compared by its "dst.ports" text, except sections named szSection (the
 * service itself). `steps` is the caller's step mask. Returns 1 when another
 * service registers an overlapping port with a common protocol, 0 when none
 * does, -1 on a malformed argument or an unreadable service file.
 */
int VEXAServiceIsPortConflict(const char *szSection, const char *szPorts,
                              const char *szProtocols, int steps);

/*
 * Does the firewall know the service szSection (a section of that name in a
 * service file of either directory)? 1 yes, 0 no, -1 on failure.
 */
int VEXAFirewallServCheckExist(const char *szSection);

/* Reloads the firewall rules (line "firewall reload"). Returns 0 or -1. */
int VEXAFirewallReload(void);

/*
 * Announces changed services to the appliance's services
 * (line "services changed <flags>"). Returns 0 or -1.
 */
int VEXAServiceChangedNotify(int flags);

#ifdef __cplusplus
}
#endif

#endif
