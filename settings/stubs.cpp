// Placeholders until each operation has its own source unit.
#include <vexasettings/vexasettings.h>

extern "C" {
// Each DDNS operation returns -1 without touching its arguments, so callers always take their
// error path.
int VEXADDNSConfigGet(const char *, VEXA_DDNS_CONFIG *) { return -1; }
int VEXADDNSConfigSet(const char *, VEXA_DDNS_CONFIG *) { return -1; }
int VEXADDNSConfigDel(const char *) { return -1; }
int VEXADDNSIpGet(const char *, char *, int) { return -1; }
// These address and mask helpers return 0 for every input and never read their arguments, so a
// caller that treats 0 as "not an address" gets that answer for any string.
int VEXANetSepIP(const char *, int[4]) { return 0; }
int VEXANetIsIPAddr(const char *) { return 0; }
int VEXANetIsIPMask(char *) { return 0; }
int VEXANetCalMask(const int[4]) { return 0; }
int VEXANetAddrFamily(const char *) { return 0; }
// Bridge and DNS setters report failure with -1, while the DHCP file writer below returns 0
// although it writes nothing.
int VEXANetSetBridgeConfig(const VEXA_NET_IPCONF *, const VEXA_NET_BRIDGE *) { return -1; }
int VEXANetSetDhcpServerConfigFiles(const VEXA_DHCP_SERVER *, int) { return 0; }
int VEXANetDnsSet(const char *) { return -1; }
int VEXANetDnsListSet(const VLIBSZLIST *) { return -1; }
int VEXANetDnsModeSet(const char *) { return -1; }
int VEXANetDnsUpdate(void) { return -1; }
// Zone and time operations return -1 and leave output buffers, lengths and flags unwritten.
int VEXAZoneGet(char *, int, int *) { return -1; }
int VEXAZoneSet(const char *) { return -1; }
int VEXAZoneIsDayLightSaving(int *) { return -1; }
int VEXATimeUpdateConf(const char *, const char *) { return -1; }
int VEXAServiceComposePortInfo(const VEXA_SERVICE_CONF_PORT *, VEXA_SERVICE_CONF_PORT **) { return -1; }
int VEXAServiceComposeSectionInfo(const VEXA_SERVICE_CONF_SECTION *, VEXA_SERVICE_CONF_SECTION **) { return -1; }
// The free functions do nothing, which matches the compose functions, which never hand out an
// allocation.
void VEXAServicePortInfoFree(VEXA_SERVICE_CONF_PORT *) {}
void VEXAServiceSectionInfoFree(VEXA_SERVICE_CONF_SECTION *) {}
int VEXAServiceConfPortsToStr(const VEXA_SERVICE_CONF_PORT *, char *, int, char *, int) { return -1; }
int VEXAServiceConfSectionSet(const VEXA_SERVICE_CONF *, const VEXA_SERVICE_CONF_SECTION *) { return -1; }
}
