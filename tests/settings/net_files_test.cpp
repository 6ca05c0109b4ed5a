// Interface configuration files and DHCP server instance files.
#include <gtest/gtest.h>

#include <cstring>

#include <vexasettings/net.h>
#include <vlibc/error.h>

#include "sandbox/sandbox.h"
#include "tests/settings/settings_test_util.h"

namespace {

// Configuration file of the bridge device "gbr" used by the bridge cases.
constexpr const char *kIfcfg = "/etc/sysconfig/network-scripts/ifcfg-gbr";

// Builds a bridge record. The names are copied with strcpy, so they must fit the record's fields.
VEXA_NET_BRIDGE bridge(int kind, const char *device, const char *partner) {
  VEXA_NET_BRIDGE b{};
  b.kind = kind;
  std::strcpy(b.device, device);
  std::strcpy(b.partner, partner);
  return b;
}

// A local bridge with a static address and no earlier file gets a new file with one line per key.
// The keys come in hash order, so each line is looked up on its own.
TEST(NetSetBridgeConfig, NewLocalBridgeWithStaticAddress) {
  vtest::Sandbox sb;
  sb.mkdir("/etc/sysconfig/network-scripts");
  sb.enter();
  VEXA_NET_IPCONF ip{};
  ip.isStatic = 1;
  ip.onBoot = 1;
  std::strcpy(ip.ipAddr, "192.168.100.1");
  std::strcpy(ip.netmask, "255.255.255.0");
  const VEXA_NET_BRIDGE b = bridge(VEXA_NET_KIND_LOCAL_BRIDGE, "gbr", "eth1");
  ASSERT_EQ(VEXANetSetBridgeConfig(&ip, &b), 0);
  // Keys appended in the hash's order; every key present once.
  const std::string text = sb.read(kIfcfg);
  for (const char *line : {"DEVICE=gbr\n", "TYPE=bridge\n", "PRIMARY=eth1\n", "LOCAL_LAN=yes\n",
                           "ONBOOT=yes\n", "IPADDR=192.168.100.1\n", "NETMASK=255.255.255.0\n",
                           "BOOTPROTO=static\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // Every expected line found, plus an equal total length, means no line is extra or repeated.
  EXPECT_EQ(text.size(), std::strlen("DEVICE=gbr\nTYPE=bridge\nPRIMARY=eth1\nLOCAL_LAN=yes\n"
                                     "ONBOOT=yes\nIPADDR=192.168.100.1\nNETMASK=255.255.255.0\n"
                                     "BOOTPROTO=static\n"));
  // No .saved copy is made when there was no earlier file.
  EXPECT_FALSE(sb.exists(std::string(kIfcfg) + ".saved"));  // nothing to save
}

// For a bridge member, TYPE and PRIMARY lines are dropped and BRIDGE=<partner> is appended. The
// comment and unrelated keys such as MTU stay in place, and the whole previous text goes to the
// .saved file.
TEST(NetSetBridgeConfig, MemberOfABridgeDropsBridgeKeysAndKeepsACopy) {
  vtest::Sandbox sb;
  const std::string before =
      "# eth1\nDEVICE=eth1\nTYPE=bridge\nPRIMARY=eth0\nONBOOT=yes\nBOOTPROTO=dhcp\nMTU=1500\n";
  sb.write("/etc/sysconfig/network-scripts/ifcfg-eth1", before);
  sb.enter();
  const VEXA_NET_BRIDGE b = bridge(VEXA_NET_KIND_MEMBER, "eth1", "gbr");
  ASSERT_EQ(VEXANetSetBridgeConfig(nullptr, &b), 0);
  // Without an address record ONBOOT and BOOTPROTO stay as they were.
  EXPECT_EQ(sb.read("/etc/sysconfig/network-scripts/ifcfg-eth1"),
            "# eth1\nDEVICE=eth1\nONBOOT=yes\nBOOTPROTO=dhcp\nMTU=1500\nBRIDGE=gbr\n");
  EXPECT_EQ(sb.read("/etc/sysconfig/network-scripts/ifcfg-eth1.saved"), before);
}

// A device name containing shell syntax is used literally, both in the .saved file name and in
// DEVICE. The missing /tmp/x shows that no shell ran it.
TEST(NetSetBridgeConfig, DeviceNameInTheCopyIsText) {
  vtest::Sandbox sb;
  const std::string file = "/etc/sysconfig/network-scripts/ifcfg-$(touch /tmp/x)";
  sb.write(file, "DEVICE=x\n");
  sb.enter();
  const VEXA_NET_BRIDGE b = bridge(VEXA_NET_KIND_INTERFACE, "$(touch /tmp/x)", "");
  ASSERT_EQ(VEXANetSetBridgeConfig(nullptr, &b), 0);
  EXPECT_EQ(sb.read(file + ".saved"), "DEVICE=x\n");
  EXPECT_EQ(sb.read(file), "DEVICE=$(touch /tmp/x)\n");
  EXPECT_FALSE(sb.exists("/tmp/x"));
}

// A plain interface with isStatic 0 gets BOOTPROTO=dhcp and ONBOOT from onBoot. It loses IPADDR,
// NETMASK, BRIDGE and LOCAL_LAN.
TEST(NetSetBridgeConfig, PlainInterfaceByDhcpDropsAddressAndBridgeKeys) {
  vtest::Sandbox sb;
  sb.write("/etc/sysconfig/network-scripts/ifcfg-eth0",
           "DEVICE=eth0\nBRIDGE=br0\nLOCAL_LAN=yes\nONBOOT=no\nBOOTPROTO=static\n"
           "IPADDR=10.0.0.2\nNETMASK=255.0.0.0\n");
  sb.enter();
  VEXA_NET_IPCONF ip{};
  ip.onBoot = 1;
  const VEXA_NET_BRIDGE b = bridge(VEXA_NET_KIND_INTERFACE, "eth0", "");
  ASSERT_EQ(VEXANetSetBridgeConfig(&ip, &b), 0);
  EXPECT_EQ(sb.read("/etc/sysconfig/network-scripts/ifcfg-eth0"),
            "DEVICE=eth0\nONBOOT=yes\nBOOTPROTO=dhcp\n");
}

// A null bridge record and kind 5 both fail with -1. Each logs one line, and no configuration file
// is created.
TEST(NetSetBridgeConfig, RejectsMissingRecordAndUnknownKind) {
  vtest::Sandbox sb;
  sb.mkdir("/etc/sysconfig/network-scripts");
  sb.enter();
  EXPECT_EQ(VEXANetSetBridgeConfig(nullptr, nullptr), -1);
  const VEXA_NET_BRIDGE b = bridge(5, "eth9", "");
  EXPECT_EQ(VEXANetSetBridgeConfig(nullptr, &b), -1);
  EXPECT_FALSE(sb.exists("/etc/sysconfig/network-scripts/ifcfg-eth9"));
  EXPECT_EQ(settingstest::log_texts(sb),
            (std::vector<std::string>{
                "net_set_bridge_config.cpp:N Wrong Parameter.",
                "net_set_bridge_config.cpp:N Failed to set bridge config with wrong type."}));
}

// A DHCP server record for "gbr". dns2 and domainSearch stay empty from value-initialization until
// a case fills them.
VEXA_DHCP_SERVER guest_server() {
  VEXA_DHCP_SERVER s{};
  s.leaseTime = 86400;
  std::strcpy(s.rangeStart, "192.168.100.10");
  std::strcpy(s.rangeEnd, "192.168.100.200");
  std::strcpy(s.interface, "gbr");
  std::strcpy(s.dns1, "192.168.100.1");
  std::strcpy(s.netmask, "255.255.255.0");
  std::strcpy(s.router, "192.168.100.1");
  std::strcpy(s.tag, "gbr");
  return s;
}

// When enabled, both files are named dhcpd-<interface>-<tag>. The domain-search line appears only
// when a search list is given, and a second DNS server is appended after the first with a comma.
TEST(NetSetDhcpServerConfigFiles, EnabledWritesInfoAndConf) {
  struct Case {
    const char *dns2;
    const char *search;
    const char *conf;
  } cases[] = {
      {"", "",
       "interface=gbr\n"
       "dhcp-range=set:gbr,192.168.100.10,192.168.100.200,255.255.255.0,86400\n"
       "dhcp-option=tag:gbr,option:router,192.168.100.1\n"
       "dhcp-option=tag:gbr,option:dns-server,192.168.100.1\n"},
      {"8.8.8.8", "lan.example,example.org",
       "interface=gbr\n"
       "dhcp-range=set:gbr,192.168.100.10,192.168.100.200,255.255.255.0,86400\n"
       "dhcp-option=tag:gbr,option:router,192.168.100.1\n"
       "dhcp-option=tag:gbr,option:domain-search,lan.example,example.org\n"
       "dhcp-option=tag:gbr,option:dns-server,192.168.100.1,8.8.8.8\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dns2);
    vtest::Sandbox sb;
    sb.enter();
    VEXA_DHCP_SERVER s = guest_server();
    std::strcpy(s.dns2, c.dns2);
    std::strcpy(s.domainSearch, c.search);
    // Success answers 1, not 0.
    ASSERT_EQ(VEXANetSetDhcpServerConfigFiles(&s, 1), 1);
    EXPECT_EQ(sb.read("/etc/dhcpd/dhcpd-gbr-gbr.info"), "enable=\"yes\"\n");
    EXPECT_EQ(sb.read("/etc/dhcpd/dhcpd-gbr-gbr.conf"), c.conf);
  }
}

// Disabling rewrites only the .info file; an existing .conf is kept as it was.
TEST(NetSetDhcpServerConfigFiles, DisabledWritesOnlyInfoAndKeepsConf) {
  vtest::Sandbox sb;
  sb.write("/etc/dhcpd/dhcpd-gbr-gbr.info", "enable=\"yes\"\n");
  sb.write("/etc/dhcpd/dhcpd-gbr-gbr.conf", "interface=gbr\n");
  sb.enter();
  VEXA_DHCP_SERVER s = guest_server();
  ASSERT_EQ(VEXANetSetDhcpServerConfigFiles(&s, 0), 1);
  EXPECT_EQ(sb.read("/etc/dhcpd/dhcpd-gbr-gbr.info"), "enable=\"no\"\n");
  EXPECT_EQ(sb.read("/etc/dhcpd/dhcpd-gbr-gbr.conf"), "interface=gbr\n");
}

// /etc/dhcpd is made a regular file so the directory cannot be created. Both that failure and a
// null record answer 0, and each logs one line.
TEST(NetSetDhcpServerConfigFiles, FailuresAnswerZero) {
  vtest::Sandbox sb;
  sb.write("/etc/dhcpd", "not a directory\n");
  sb.enter();
  EXPECT_EQ(VEXANetSetDhcpServerConfigFiles(nullptr, 1), 0);
  VEXA_DHCP_SERVER s = guest_server();
  EXPECT_EQ(VEXANetSetDhcpServerConfigFiles(&s, 1), 0);
  EXPECT_EQ(settingstest::log_texts(sb),
            (std::vector<std::string>{
                "net_set_dhcp_server_config_files.cpp:N Bad parameters.",
                "net_set_dhcp_server_config_files.cpp:N Failed to mkdir [/etc/dhcpd]"}));
}

}  // namespace
