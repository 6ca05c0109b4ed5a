// Service registry files: port lists, section composition and the write.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <cstring>
#include <string>
#include <vector>

#include <appliance/netmgmt.h>
#include <appliance/service_mgmt.h>
#include <vexasettings/service.h>
#include <vlibc/error.h>

#include "sandbox/sandbox.h"
#include "tests/settings/settings_test_util.h"

namespace {

using settingstest::log_texts;

// File that dirSet 1 and the request's fileName give for the TFTP service.
constexpr const char *kTftpFile = "/usr/vexa/etc/services.d/vexa_tftpsys.sc";
constexpr const char *kRouterArgs = "/tmp/vexaroutertool.args";
constexpr const char *kRouterAnswer = "/tmp/vexaroutertool.answer";

// The router tool: notes its arguments (one per line, a blank line after each
// call) and prints the answer the test chose; exit status from the answer
// file's name with ".status".
void install_router_tool(vtest::Sandbox &sb, const std::string &answer, int status = 0) {
  // The script appends each argument on its own line, then an empty line, to the args file. It
  // then prints the answer file and exits with the status given here.
  sb.write("/usr/vexa/sbin/vexaroutertool",
           "#!/bin/sh\nprintf '%s\\n' \"$@\" >> /tmp/vexaroutertool.args\n"
           "echo >> /tmp/vexaroutertool.args\ncat /tmp/vexaroutertool.answer\nexit " +
               std::to_string(status) + "\n",
           0755);
  // The answer is read at each call, so a case can change it after the tool is installed.
  sb.write(kRouterAnswer, answer);
}

// Builds one entry of kind 1. Leaving end out gives a single port with isRange 0 and portEnd 0.
// Otherwise start and end are stored as given, without checks.
VEXA_SERVICE_CONF_PORT port(int protocols, int start, int end = -1) {
  VEXA_SERVICE_CONF_PORT p{};
  p.kind = 1;
  p.isRange = end >= 0 ? 1 : 0;
  p.protocols = protocols;
  p.portStart = start;
  p.portEnd = end >= 0 ? end : 0;
  return p;
}

// A list in the given order (composing puts each new entry in front).
VEXA_SERVICE_CONF_PORT *list_of(std::vector<VEXA_SERVICE_CONF_PORT> ports) {
  VEXA_SERVICE_CONF_PORT *head = nullptr;
  // Composing puts each new entry at the head, so walking the vector backwards leaves the list in
  // vector order: {a, b} composes b then a, giving a then b.
  for (auto it = ports.rbegin(); it != ports.rend(); ++it) {
    EXPECT_EQ(VEXAServiceComposePortInfo(&*it, &head), 0);
  }
  return head;
}

// The TFTP service as the configuration upgrade registers it.
struct Tftp {
  VEXA_SERVICE_CONF req{};
  VEXA_SERVICE_CONF_SECTION sec{};
  Tftp() {
    req.serviceAction = 1;
    req.routerFlags = 1;
    req.sectionMode = 1;
    // Step value 4 alone writes the section and calls no router tool, as the first registration
    // case shows.
    req.steps = 4;
    std::strcpy(req.fileName, "vexa_tftpsys.sc");
    std::strcpy(req.sectionName, "TFTP");
    // dirSet 1 selects /usr/vexa/etc/services.d and 2 selects /usr/local/etc/services.d, as the
    // cases show.
    req.dirSet = 1;
    std::strcpy(sec.name, "TFTP");
    std::strcpy(sec.titleSection, "firewall");
    std::strcpy(sec.titleKey, "firewall_service_opt_tftp");
    std::strcpy(sec.title, "TFTP");
    std::strcpy(sec.descSection, "firewall");
    std::strcpy(sec.descKey, "firewall_service_desc_tftp");
    std::strcpy(sec.desc, "TFTP");
    sec.portForward = 1;
    sec.dstPorts = list_of({port(VEXA_SERVICE_PROTO_UDP, 69)});
  }
  // Frees both lists the section holds. Cases that replace dstPorts free the old list first, so
  // each list is freed once here.
  ~Tftp() {
    VEXAServicePortInfoFree(sec.dstPorts);
    VEXAServicePortInfoFree(sec.srcPorts);
  }
  // Answers 0 on success and -1 on failure.
  int set() { return VEXAServiceConfSectionSet(&req, &sec); }
};

// Entries in the hash's slot order.
const std::string kTftpSection =
    "[TFTP]\n\ttitle=\"TFTP\"\n\tdst.ports=\"69/udp\"\n"
    "\tdesc_key=\"firewall:firewall_service_desc_tftp\"\n\tport_forward=\"yes\"\n"
    "\ttitle_key=\"firewall:firewall_service_opt_tftp\"\n\tdesc=\"TFTP\"\n";

// After composing a and then b, the head is b (21 to 23) and its next is a.
TEST(ServiceComposePortInfo, NewEntryBecomesTheHead) {
  VEXA_SERVICE_CONF_PORT *head = nullptr;
  const VEXA_SERVICE_CONF_PORT a = port(VEXA_SERVICE_PROTO_TCP, 20);
  const VEXA_SERVICE_CONF_PORT b = port(VEXA_SERVICE_PROTO_TCP, 21, 23);
  ASSERT_EQ(VEXAServiceComposePortInfo(&a, &head), 0);
  ASSERT_EQ(VEXAServiceComposePortInfo(&b, &head), 0);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->portStart, 21);
  EXPECT_EQ(head->portEnd, 23);
  ASSERT_NE(head->next, nullptr);
  EXPECT_EQ(head->next->portStart, 20);
  EXPECT_EQ(head->next->next, nullptr);
  VEXAServicePortInfoFree(head);
}

TEST(ServiceComposePortInfo, RejectsBadValues) {
  vtest::Sandbox sb;
  sb.enter();
  // The bad entries are a range whose start is above its end, protocol 0, protocol 4, and kind 2.
  // Each fails with ERR_BAD_PARAMETER and leaves the head null.
  VEXA_SERVICE_CONF_PORT bad[] = {port(VEXA_SERVICE_PROTO_TCP, 23, 21), port(0, 80),
                                  port(4, 80), port(VEXA_SERVICE_PROTO_UDP, 80)};
  bad[3].kind = 2;
  for (const auto &p : bad) {
    VEXA_SERVICE_CONF_PORT *head = nullptr;
    VLIBCErrSet(0);
    EXPECT_EQ(VEXAServiceComposePortInfo(&p, &head), -1);
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  }
  VEXA_SERVICE_CONF_PORT *head = nullptr;
  // A null entry fails too. The first log line carries the error code and its source file.
  EXPECT_EQ(VEXAServiceComposePortInfo(nullptr, &head), -1);
  EXPECT_EQ(log_texts(sb)[0], "service_compose_port_info.cpp:N Bad Parameters![0x0D00 "
                              "service_compose_port_info.cpp:N]");
}

// As the outputs show, protocols 3 reads "tcp,udp". Entries are joined with ',' and a range with
// ':'.
TEST(ServiceConfPortsToStr, PortAndProtocolTexts) {
  VEXA_SERVICE_CONF_PORT *ftp = list_of({port(3, 20), port(3, 21, 23)});
  char ports[64], protocols[16];
  ASSERT_EQ(VEXAServiceConfPortsToStr(ftp, ports, sizeof ports, protocols, sizeof protocols), 0);
  EXPECT_STREQ(ports, "20,21:23");
  EXPECT_STREQ(protocols, "tcp,udp");
  // Swapping start and end of the range still prints the smaller port first.
  ftp->next->portStart = 23;  // a range written in reverse still reads smaller first
  ftp->next->portEnd = 21;
  ASSERT_EQ(VEXAServiceConfPortsToStr(ftp, ports, sizeof ports, protocols, sizeof protocols), 0);
  EXPECT_STREQ(ports, "20,21:23");
  // Exactly fitting buffers work; one byte less fails.
  EXPECT_EQ(VEXAServiceConfPortsToStr(ftp, ports, 9, protocols, 8), 0);
  VLIBCErrSet(0);
  EXPECT_EQ(VEXAServiceConfPortsToStr(ftp, ports, 8, protocols, 8), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_ARRAY_TOO_SMALL);
  EXPECT_EQ(VEXAServiceConfPortsToStr(ftp, ports, 9, protocols, 7), -1);
  VEXAServicePortInfoFree(ftp);
  VEXA_SERVICE_CONF_PORT *tftp = list_of({port(VEXA_SERVICE_PROTO_UDP, 69)});
  ASSERT_EQ(VEXAServiceConfPortsToStr(tftp, ports, sizeof ports, protocols, sizeof protocols), 0);
  EXPECT_EQ(std::string(ports) + "/" + protocols, "69/udp");
  VEXAServicePortInfoFree(tftp);
}

TEST(ServiceConfPortsToStr, MixedProtocolsAreRefused) {
  vtest::Sandbox sb;
  sb.enter();
  // Protocols 1 and 2 differ, and one protocol text cannot describe both entries, so the call is
  // refused with one log line.
  VEXA_SERVICE_CONF_PORT *mixed = list_of({port(1, 80), port(2, 53)});
  char ports[64], protocols[16];
  VLIBCErrSet(0);
  EXPECT_EQ(VEXAServiceConfPortsToStr(mixed, ports, sizeof ports, protocols, sizeof protocols), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(log_texts(sb), (std::vector<std::string>{
                               "service_conf_ports_to_str.cpp:N Different protocol in port linked "
                               "list[0x0D00 service_conf_ports_to_str.cpp:N]"}));
  VEXAServicePortInfoFree(mixed);
}

// Composing copies the section. Changing t.sec afterwards leaves the first copy alone, its
// dstPorts is a different list, and srcPorts keeps the list order. The unterminated name is cut to
// 255 characters.
TEST(ServiceComposeSectionInfo, DeepCopiesAndChains) {
  Tftp t;
  t.sec.srcPorts = list_of({port(1, 1024, 65535), port(1, 7)});
  std::memset(t.sec.name, 'n', sizeof t.sec.name);  // no terminator: cut to the field
  VEXA_SERVICE_CONF_SECTION *chain = nullptr;
  ASSERT_EQ(VEXAServiceComposeSectionInfo(&t.sec, &chain), 0);
  VEXA_SERVICE_CONF_SECTION *first = chain;
  std::strcpy(t.sec.name, "SECOND");
  ASSERT_EQ(VEXAServiceComposeSectionInfo(&t.sec, &chain), 0);
  ASSERT_NE(chain, first);
  EXPECT_STREQ(chain->name, "SECOND");
  EXPECT_EQ(chain->next, first);
  EXPECT_EQ(std::string(first->name), std::string(255, 'n'));
  EXPECT_STREQ(first->titleKey, "firewall_service_opt_tftp");
  EXPECT_EQ(first->portForward, 1);
  ASSERT_NE(first->dstPorts, t.sec.dstPorts);
  EXPECT_EQ(first->dstPorts->portStart, 69);
  ASSERT_NE(first->srcPorts, nullptr);
  EXPECT_EQ(first->srcPorts->portStart, 1024);  // list order kept
  ASSERT_NE(first->srcPorts->next, nullptr);
  EXPECT_EQ(first->srcPorts->next->portStart, 7);
  // Freeing the head section frees both sections and their port lists.
  VEXAServiceSectionInfoFree(chain);  // frees both sections and their lists
  EXPECT_EQ(VEXAServiceComposeSectionInfo(nullptr, &chain), -1);
}

// A new file starts with an empty line before the section. Without the router step or a restart
// there is no tool call, no event and no syslog.
TEST(ServiceConfSectionSet, TftpRegistrationCreatesTheServiceFile) {
  vtest::Sandbox sb;
  install_router_tool(sb, "");
  sb.enter();
  Tftp t;
  ASSERT_EQ(t.set(), 0);
  EXPECT_EQ(sb.read(kTftpFile), "\n" + kTftpSection);
  EXPECT_FALSE(sb.exists(kRouterArgs));  // no router call
  EXPECT_FALSE(sb.exists(SZF_APPLIANCE_EVENTS));  // no firewall, no restart
  EXPECT_TRUE(sb.syslog().empty());
}

// Sections other than TFTP stay in front. In the TFTP section, dst.ports and title get the new
// values, the log key the request does not set is kept, and the keys are rewritten in hash order.
TEST(ServiceConfSectionSet, RegisteringAgainKeepsOtherKeysAndSections) {
  vtest::Sandbox sb;
  const std::string other = "[NFS]\n\tdst.ports=\"2049/tcp,udp\"\n\ttitle=\"NFS\"\n";
  sb.write(kTftpFile, other + "[TFTP]\n\tdst.ports=\"6969/udp\"\n\tlog=\"yes\"\n\ttitle=\"old\"\n",
           0640);
  sb.enter();
  Tftp t;
  ASSERT_EQ(t.set(), 0);
  EXPECT_EQ(sb.read(kTftpFile),
            other + "[TFTP]\n\tdst.ports=\"69/udp\"\n\ttitle=\"TFTP\"\n"
                    "\tdesc_key=\"firewall:firewall_service_desc_tftp\"\n\tport_forward=\"yes\"\n"
                    "\tlog=yes\n\tdesc=\"TFTP\"\n"
                    "\ttitle_key=\"firewall:firewall_service_opt_tftp\"\n");
}

// An empty titleKey drops the title_key line, portForward 0 writes "no", and dirSet 2 writes under
// /usr/local. Source ports add a src.ports line.
TEST(ServiceConfSectionSet, OptionalKeysAndSourcePorts) {
  vtest::Sandbox sb;
  sb.enter();
  Tftp t;
  t.sec.titleKey[0] = '\0';  // no title key without both parts
  t.sec.portForward = 0;
  t.req.dirSet = 2;          // the package directory
  VEXAServicePortInfoFree(t.sec.dstPorts);
  t.sec.dstPorts = list_of({port(3, 20), port(3, 21, 23)});
  t.sec.srcPorts = list_of({port(1, 1024, 65535)});
  ASSERT_EQ(t.set(), 0);
  EXPECT_EQ(sb.read("/usr/local/etc/services.d/vexa_tftpsys.sc"),
            "\n[TFTP]\n\ttitle=\"TFTP\"\n\tdst.ports=\"20,21:23/tcp,udp\"\n"
            "\tdesc_key=\"firewall:firewall_service_desc_tftp\"\n"
            "\tsrc.ports=\"1024:65535/tcp\"\n\tport_forward=\"no\"\n\tdesc=\"TFTP\"\n");
}

TEST(ServiceConfSectionSet, RejectsRequestsOutsideTheirRanges) {
  vtest::Sandbox sb;
  sb.enter();
  // Each check builds a fresh Tftp, so each row changes exactly one field of an otherwise valid
  // request.
  auto check = [](auto change) {
    Tftp t;
    change(t);
    VLIBCErrSet(0);
    EXPECT_EQ(t.set(), -1);
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  };
  check([](Tftp &t) { t.req.serviceAction = 3; });
  check([](Tftp &t) { t.req.routerFlags = 0; });
  check([](Tftp &t) { t.req.routerFlags = 32; });
  check([](Tftp &t) { t.req.sectionMode = 4; });
  check([](Tftp &t) { t.req.steps = 0; });
  check([](Tftp &t) { t.req.dirSet = 4; });
  check([](Tftp &t) { t.req.fileName[0] = '\0'; });
  check([](Tftp &t) { t.req.sectionName[0] = '\0'; });
  check([](Tftp &t) { t.sec.name[0] = '\0'; });
  check([](Tftp &t) { t.sec.desc[0] = '\0'; });
  check([](Tftp &t) { t.sec.title[0] = '\0'; });
  check([](Tftp &t) {
    VEXAServicePortInfoFree(t.sec.dstPorts);
    t.sec.dstPorts = nullptr;
  });
  EXPECT_EQ(VEXAServiceConfSectionSet(nullptr, nullptr), -1);
  // None of the refused requests creates the service file.
  EXPECT_FALSE(sb.exists(kTftpFile));
}

// Mixed protocols fail before the file is created. The second log line carries the inner error
// from the port-to-text step.
TEST(ServiceConfSectionSet, MixedProtocolsFailBeforeAnyFile) {
  vtest::Sandbox sb;
  sb.enter();
  Tftp t;
  VEXAServicePortInfoFree(t.sec.dstPorts);
  t.sec.dstPorts = list_of({port(1, 80), port(2, 53)});
  EXPECT_EQ(t.set(), -1);
  EXPECT_FALSE(sb.exists(kTftpFile));
  const auto texts = log_texts(sb);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "service_conf_section_set.cpp:N Port to Str fail![0x0D00 "
                      "service_conf_ports_to_str.cpp:N]");
}

// Step value 4|2 writes the file and then calls the tool with --set, the section, ports, protocols
// and "no" (routerFlags 1). The answer "Exceed max router rule" fails the call, and the file this
// call created is removed.
TEST(ServiceConfSectionSet, RouterRuleLimitFailsAndRemovesTheCreatedFile) {
  vtest::Sandbox sb;
  install_router_tool(sb, "Exceed max router rule\n");
  sb.enter();
  Tftp t;
  t.req.steps = 4 | 2;
  EXPECT_EQ(t.set(), -1);
  EXPECT_FALSE(sb.exists(kTftpFile));
  EXPECT_EQ(sb.read(kRouterArgs), "--set\nTFTP\n69\nudp\nno\n\n");
  EXPECT_EQ(log_texts(sb), (std::vector<std::string>{
                               "service_conf_section_set.cpp:N Exceed max router rules![0x0000 :0]"}));
}

// A file that existed before keeps the appended section after the router step fails.
TEST(ServiceConfSectionSet, RouterRuleLimitLeavesAFileThatWasThere) {
  vtest::Sandbox sb;
  install_router_tool(sb, "Exceed max router rule\n");
  const std::string before = "[NFS]\n\tdst.ports=\"2049/tcp\"\n";
  sb.write(kTftpFile, before);
  sb.enter();
  Tftp t;
  t.req.steps = 4 | 2;
  EXPECT_EQ(t.set(), -1);
  // Not this call's file: it keeps what the section write put there.
  EXPECT_EQ(sb.read(kTftpFile), before + kTftpSection);
}

// With routerFlags 2 the last argument is "yes". Ranges go to the tool with '-' where the file
// uses ':'. The section name with shell syntax arrives as a single literal argument, and no
// command in it runs.
TEST(ServiceConfSectionSet, NamesInTheRouterCommandAreText) {
  vtest::Sandbox sb;
  install_router_tool(sb, "OK\n");
  sb.enter();
  Tftp t;
  t.req.steps = 2;
  t.req.routerFlags = 2;
  std::strcpy(t.req.sectionName, "TFTP $(touch /tmp/pwned) `touch /tmp/pwned` ' \"");
  VEXAServicePortInfoFree(t.sec.dstPorts);
  t.sec.dstPorts = list_of({port(3, 20), port(3, 21, 23)});
  ASSERT_EQ(t.set(), 0);
  EXPECT_EQ(sb.read(kRouterArgs),
            "--set\nTFTP $(touch /tmp/pwned) `touch /tmp/pwned` ' \"\n20,21-23\ntcp,udp\nyes\n\n");
  EXPECT_FALSE(sb.exists("/tmp/pwned"));
}

// serviceAction 2 calls the tool with --hup only. It writes the events "firewall reload" and
// "services changed 3", and nothing reaches syslog.
TEST(ServiceConfSectionSet, RestartReloadsAndAnnounces) {
  vtest::Sandbox sb;
  install_router_tool(sb, "OK\n");
  sb.enter();
  Tftp t;
  t.req.serviceAction = 2;
  t.req.routerFlags = 3;
  t.req.steps = 4 | 1;  // write, then the firewall's check finds the service
  ASSERT_EQ(t.set(), 0);
  EXPECT_EQ(sb.read(SZF_APPLIANCE_EVENTS), "firewall reload\nservices changed 3\n");
  EXPECT_EQ(sb.read(kRouterArgs), "--hup\n\n");
  EXPECT_TRUE(sb.syslog().empty());
}

// The tool exits 1 on --hup. The call still answers 0 and the file stays, while two lines are
// logged.
TEST(ServiceConfSectionSet, FailedRestartIsOnlyLogged) {
  vtest::Sandbox sb;
  install_router_tool(sb, "", 1);
  sb.enter();
  Tftp t;
  t.req.serviceAction = 2;
  t.req.routerFlags = 2;
  ASSERT_EQ(t.set(), 0);
  EXPECT_TRUE(sb.exists(kTftpFile));
  EXPECT_EQ(log_texts(sb),
            (std::vector<std::string>{
                "service_conf_serv_restart.cpp:N /usr/vexa/sbin/vexaroutertool --hup failed![0x0000 :0]",
                "service_conf_section_set.cpp:N Restart service fail[0x0000 :0]"}));
}

// A 4 KiB tmpfs is mounted over the service directory and then filled, so the section write fails.
// The file this call created is removed.
TEST(ServiceConfSectionSet, FailedSectionWriteFailsAndRemovesTheCreatedFile) {
  vtest::Sandbox sb;
  sb.mkdir("/usr/vexa/etc/services.d");
  sb.enter();
  // A full file system under the service directory.
  ASSERT_EQ(::mount("tmpfs", "/usr/vexa/etc/services.d", "tmpfs", 0, "size=4k"), 0);
  {
    FILE *fill = std::fopen("/usr/vexa/etc/services.d/fill", "w");
    ASSERT_NE(fill, nullptr);
    // Writes and flushes one byte at a time until the file system is full and the write or flush
    // fails.
    while (std::fputc('x', fill) != EOF && std::fflush(fill) == 0) {
    }
    std::fclose(fill);
  }
  Tftp t;
  VLIBCErrSet(0);
  EXPECT_EQ(t.set(), -1);
  EXPECT_FALSE(sb.exists(kTftpFile));
  const auto texts = log_texts(sb);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "service_conf_section_set.cpp:N failed to write section(TFTP) into "
                          "/usr/vexa/etc/services.d/vexa_tftpsys.sc[0x0B00 file_add_section.cpp:N]");
}

// The answer is 1 when another section shares a port and a protocol. It is 0 when no section does,
// or when the only match is the named section itself. A ports or protocol text that cannot be read
// gives -1. A section with no ports does not stop the scan.
TEST(ServicePortConflict, AnotherServiceWithACommonPortAndProtocol) {
  vtest::Sandbox sb;
  sb.write("/usr/local/etc/services.d/ftpd.sc",
           "[FTP]\n\tdst.ports=\"20,21:23/tcp\"\n[Broken]\n\ttitle=\"no ports\"\n");
  sb.write("/usr/vexa/etc/services.d/tftp.sc", "[TFTP]\n\tdst.ports=\"69/udp\"\n");
  sb.enter();
  const struct {
    const char *section, *ports, *protocols;
    int want;
  } cases[] = {
      {"SSH", "22", "tcp", 1},        {"SSH", "22", "udp", 0},
      {"X", "1:20", "tcp,udp", 1},    {"X", "24:68,70", "tcp,udp", 0},
      {"X", "69", "udp", 1},          {"TFTP", "69", "udp", 0},  // itself
      {"FTP", "21", "tcp", 0},        {"X", "bad", "tcp", -1},
      {"X", "69", "icmp", -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.section) + " " + c.ports + "/" + c.protocols);
    EXPECT_EQ(VEXAServiceIsPortConflict(c.section, c.ports, c.protocols, 4), c.want);
  }
}

TEST(ServiceConfSectionSet, PortTakenByAnotherServiceIsRefused) {
  vtest::Sandbox sb;
  // TFTPHPA claims 60 to 70/udp, which covers 69. The call fails before any file is written and
  // logs the conflicting port.
  sb.write("/usr/local/etc/services.d/tftp-hpa.sc", "[TFTPHPA]\n\tdst.ports=\"60:70/udp\"\n");
  sb.enter();
  Tftp t;
  EXPECT_EQ(t.set(), -1);
  EXPECT_FALSE(sb.exists(kTftpFile));
  EXPECT_EQ(log_texts(sb), (std::vector<std::string>{
                               "service_conf_section_set.cpp:N Port conflict with existing ports! "
                               "(port: 69)[0x0000 :0]"}));
}

}  // namespace
