// Address texts: splitting, host addresses, netmasks, families.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include <vexasettings/net.h>
#include <vlibc/error.h>

namespace {

// One row of the split table: the input text, the count VEXANetSepIP must return, the values of
// those first parts, and whether ERR_BAD_IP_ADDRESS must be recorded. Parts past the count are not
// compared.
struct SepCase {
  const char *text;
  int count;                 // parts read
  int parts[4];              // the parts read (first `count`)
  bool recorded;             // ERR_BAD_IP_ADDRESS recorded
};

// Parts are read in automatic base, so "010" is 8 and "0xff" is 255. A trailing dot stops at three
// parts with no error. An empty part, a fifth part, trailing space, letters or a value too big for
// the part stop the split with the error recorded. The count returned is then whatever the rows
// give.
TEST(NetSepIP, SplitsInAutomaticBase) {
  const SepCase cases[] = {
      {"192.168.1.10", 4, {192, 168, 1, 10}, false},
      {"192.168.1.", 3, {192, 168, 1, 0}, false},
      {"1..2.3", 1, {1, 0, 0, 0}, true},
      {"010.0.0.1", 4, {8, 0, 0, 1}, false},
      {"0xff.255.255.0", 4, {255, 255, 255, 0}, false},
      {"1.2.3.4.5", 3, {1, 2, 3, 0}, true},
      {" 1. +2.3.4", 4, {1, 2, 3, 4}, false},
      {"1.2.3.4 ", 3, {1, 2, 3, 0}, true},
      {"a.b.c.d", 0, {}, true},
      {"4294967297.0.0.1", 0, {}, true},  // does not fit: never wraps to 1
      {"", 0, {}, true},
  };
  for (const SepCase &c : cases) {
    SCOPED_TRACE(c.text);
    // Clears the recorded error so that one left by an earlier row cannot satisfy this row's
    // check.
    VLIBCErrSet(0);
    int parts[4] = {};
    EXPECT_EQ(VEXANetSepIP(c.text, parts), c.count);
    for (int i = 0; i < c.count; ++i) EXPECT_EQ(parts[i], c.parts[i]) << "part " << i;
    EXPECT_EQ(VLIBCErrGet(), c.recorded ? ERR_BAD_IP_ADDRESS : 0);
    if (c.recorded) {
      // The error record also keeps the source file that set it, so this pins the error to the
      // splitter itself.
      EXPECT_STREQ(VLIBCErrGetFile(), "net_sep_ip.cpp");
    }
  }
}

// Accepted rows are four-part addresses whose first part lies from 1 to 223 other than 127. An
// octal part such as "010" is accepted. An incomplete text, an empty part, or a part outside 0 to
// 255 is refused, as are 0.x, 127.x and 224 and above.
TEST(NetIsIPAddr, AcceptsUsableHostAddressesOnly) {
  const std::pair<const char *, int> cases[] = {
      {"192.168.1.10", 1}, {"223.255.255.254", 1}, {"1.0.0.0", 1},   {"010.0.0.1", 1},
      {"127.0.0.1", 0},    {"0.1.2.3", 0},         {"224.0.0.1", 0}, {"192.168.1.", 0},
      {"1..2.3", 0},       {"1.2.3.256", 0},       {"1.2.-1.4", 0},  {"0xff.255.255.0", 0},
  };
  for (const auto &[text, want] : cases) {
    SCOPED_TRACE(text);
    VLIBCErrSet(0);
    EXPECT_EQ(VEXANetIsIPAddr(text), want);
    // Every refusal records ERR_BAD_IP_ADDRESS and every acceptance leaves the error at 0.
    EXPECT_EQ(VLIBCErrGet(), want ? 0 : ERR_BAD_IP_ADDRESS);
  }
}

TEST(NetIsIPMask, ValidMasksAreRewrittenInDecimal) {
  const struct {
    const char *text;
    int want;
    const char *after;
  } cases[] = {
      {"255.255.255.0", 1, "255.255.255.0"},
      {"0xff.255.255.0", 1, "255.255.255.0"},
      {"0377.0xff.0xfc.0", 1, "255.255.252.0"},
      {"255.255.255.255", 1, "255.255.255.255"},
      {"128.0.0.0", 1, "128.0.0.0"},
      {"255.0.255.0", 0, "255.0.255.0"},
      {"0.0.0.0", 0, "0.0.0.0"},
      {"255.255.255.", 0, "255.255.255."},
      {"256.0.0.0", 0, "256.0.0.0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    // 32 bytes hold every row's text plus its terminator, and also the shorter decimal rewrite.
    char buf[32];
    std::strcpy(buf, c.text);
    VLIBCErrSet(0);
    EXPECT_EQ(VEXANetIsIPMask(buf), c.want);
    EXPECT_STREQ(buf, c.after);
    EXPECT_EQ(VLIBCErrGet(), c.want ? 0 : ERR_BAD_IP_ADDRESS);
  }
}

TEST(NetCalMask, CountsContiguousOnes) {
  const struct {
    int parts[4];
    int want;
    int err;
  } cases[] = {
      {{255, 255, 255, 0}, 24, 0},  {{255, 255, 255, 255}, 32, 0},
      {{255, 255, 254, 0}, 23, 0},  {{0, 0, 0, 0}, 0, 0},
      {{255, 0, 255, 0}, 0, ERR_BAD_IP_ADDRESS}, {{0, 0, 0, 1}, 0, ERR_BAD_IP_ADDRESS},
      {{256, 0, 0, 0}, 0, ERR_BAD_IP_ADDRESS},   {{255, -1, 0, 0}, 0, ERR_BAD_IP_ADDRESS},
  };
  for (const auto &c : cases) {
    VLIBCErrSet(0);
    EXPECT_EQ(VEXANetCalMask(c.parts), c.want)
        << c.parts[0] << "." << c.parts[1] << "." << c.parts[2] << "." << c.parts[3];
    EXPECT_EQ(VLIBCErrGet(), c.err);
  }
}

TEST(NetAddrFamily, TellsIPv4FromIPv6) {
  EXPECT_EQ(VEXANetAddrFamily("192.168.1.1"), AF_INET);
  // Pins the platform's values of the family constants next to each comparison.
  EXPECT_EQ(AF_INET, 2);
  EXPECT_EQ(VEXANetAddrFamily("fe80::1"), AF_INET6);
  EXPECT_EQ(AF_INET6, 10);
  EXPECT_EQ(VEXANetAddrFamily("dns.example.com"), 0);
  EXPECT_EQ(VEXANetAddrFamily("010.0.0.1"), 0);
  EXPECT_EQ(VEXANetAddrFamily(""), 0);
}

}  // namespace
