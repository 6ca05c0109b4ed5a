// An update cut short at a chosen operation on the boot media (the flash
// simulator's kill points: as a power cut or a killed process would end it),
// then run again. Whatever the moment, the next run ends with the boot media
// byte for byte old (it rolled back, or it failed before writing) or new, and
// the saved copies never hold anything but the originals.
//
// For each model the campaign kills at operation k and then
//   (a) runs the update again;
//   (b) runs it again with a damaged system archive, so that it rolls back;
//   (c) runs it again with a kill inside the recovery itself, then a third time.
// ctest runs a sample of k; VEXA_INTERRUPT_CAMPAIGN=full runs every k
// (tests/updater/run-interrupt-campaign prints the table).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/bootmedia/flash_fixture.h"
#include "tests/updater/appliance_fixture.h"

namespace {

using updtest::Appliance;
using updtest::Boot;
using updtest::ext2_cat;
using Media = std::map<std::string, std::string>;  // device or boot file -> bytes

const std::string kDir = Appliance::kUpdateDir;
const std::string kCount = "/tmp/flash.count";
const std::vector<std::string> kBootFiles = {"zImage", "rd.bin", "checksum.vexa"};

Media media(const Appliance &a) {
  if (a.boot != Boot::kBootPartition) return a.flash();
  Media m;
  std::string image = a.sb.host_path("/var/lib/images/vexaboot2.img");
  for (const std::string &f : kBootFiles) m[f] = ext2_cat(image, "/" + f);
  return m;
}

const char *model_name(Boot b) {
  switch (b) {
    case Boot::kStandardFlash: return "standard";
    case Boot::kJuniorFlash: return "junior";
    case Boot::kBootPartition: return "boot-partition";
  }
  return "";
}

// The standard model's kernel grows by two erase blocks (taken from
// AllLib.tgz, rd.gz moved along), so that directory entries of two
// partitions change one after the other. On both flash models the new
// kernel begins with the old one's first two erase blocks: those are
// compared, not rewritten, by the programming and the rollback.
void prepare(Appliance &a) {
  a.add_update(updtest::newer_update());
  if (a.boot == Boot::kStandardFlash) {
    a.images["zImage"] = btest::pattern(10 * btest::kBlock - 5, 21);
    a.sb.write(kDir + "/AllLib.tgz", btest::pattern(3 * btest::kBlock, 22));
  }
  if (a.boot != Boot::kBootPartition) {
    std::string &kernel = a.images["zImage"];
    kernel.replace(0, 2 * btest::kBlock, a.sb.read("/dev/mtd1"), 0, 2 * btest::kBlock);
    a.sb.write(kDir + "/zImage", kernel);
  }
}

// The operations counted as kill points: every change of the boot media,
// or (VEXA_INTERRUPT_OP=write) only flash writes, the method of the
// first measurements.
std::string kill_op() {
  const char *op = std::getenv("VEXA_INTERRUPT_OP");
  return op && *op ? op : "flash";
}

struct Reference {
  Media old, fresh;
  int ops = 0;  // operations that change the boot media in an undisturbed run
};

// Lines of the operation count ("<op> <device>") of the kind `op` ("flash": all).
int count_lines(const Appliance &a, const std::string &op) {
  if (!a.sb.exists(kCount)) return 0;
  std::string s = a.sb.read(kCount);
  int n = 0;
  for (size_t at = 0; at < s.size();) {
    size_t end = s.find('\n', at);
    if (end == std::string::npos) break;
    if (op == "flash" || s.compare(at, op.size() + 1, op + " ") == 0) ++n;
    at = end + 1;
  }
  return n;
}

Reference reference(Boot b) {
  Appliance a(b);
  prepare(a);
  Reference r;
  r.old = media(a);
  a.env["VEXA_FLASHSIM_COUNT"] = kCount;
  updtest::Outcome o = a.run();
  EXPECT_EQ(o.status, 0);
  r.fresh = media(a);
  r.ops = count_lines(a, kill_op());
  EXPECT_GT(r.ops, 0);
  EXPECT_FALSE(a.sb.exists(kDir + "/update.journal"));
  EXPECT_FALSE(a.sb.exists(kDir + "/b@ckup"));
  return r;
}

std::string state(const Media &now, const Reference &r) {
  if (now == r.old) return "old";
  if (now == r.fresh) return "new";
  std::string mixed = "mixed:";
  for (const auto &[what, bytes] : now) {
    if (bytes == r.old.at(what)) continue;
    mixed += " " + what + (bytes == r.fresh.at(what) ? "=new" : "=torn");
  }
  return mixed;
}

// The journal's state line ("" without a journal).
std::string journal_state(const Appliance &a) {
  if (!a.sb.exists(kDir + "/update.journal")) return "";
  std::string j = a.sb.read(kDir + "/update.journal");
  size_t at = j.find("\nstate ");
  return at == std::string::npos ? "?" : j.substr(at + 7, j.find('\n', at + 1) - at - 7);
}

// Every saved copy holds its original: the flash partition's whole content,
// or the boot partition's file. Returns the copies that do not. While the
// journal says the originals are being saved (the boot media untouched), a
// copy cut short holds the start of its original.
std::string bad_saves(const Appliance &a, const Reference &r) {
  namespace fs = std::filesystem;
  std::string bad;
  const bool saving = journal_state(a) == "saving";
  if (a.boot == Boot::kBootPartition) {
    std::string dir = a.sb.host_path("/volume1/vexab@ckup");
    if (!fs::exists(dir)) return bad;
    for (const auto &e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename();
      auto it = r.old.find(name);
      std::string saved = a.sb.read("/volume1/vexab@ckup/" + name);
      bool ok = it != r.old.end() &&
                (saved == it->second || (saving && it->second.starts_with(saved)));
      if (!ok) bad += " " + name;
    }
    return bad;
  }
  std::map<std::string, std::string> dev_of;
  for (const btest::FlashPart &p :
       a.boot == Boot::kJuniorFlash ? btest::junior_layout() : btest::standard_layout()) {
    dev_of["mtd_" + p.name] = p.dev;
  }
  std::string dir = a.sb.host_path(kDir + "/b@ckup");
  if (!fs::exists(dir)) return bad;
  for (const auto &e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename();
    auto dev = dev_of.find(name);
    if (dev == dev_of.end() || a.sb.read(kDir + "/b@ckup/" + name) != r.old.at(dev->second)) {
      bad += " " + name;
    }
  }
  return bad;
}

// Kill rule for point k: even points die before the operation, odd ones
// half way through it.
std::string kill_rule(int k, const std::string &op = kill_op()) {
  return std::string(k % 2 ? "tear" : "kill") + "-" + op + ":" + std::to_string(k);
}

enum class Rerun { kPlain, kRollBack, kKillInRecovery };

const char *rerun_name(Rerun r) {
  switch (r) {
    case Rerun::kPlain: return "rerun";
    case Rerun::kRollBack: return "rollback";
    case Rerun::kKillInRecovery: return "recovery-kill";
  }
  return "";
}

struct Tally {
  int runs = 0, old_end = 0, new_end = 0, other = 0, bad_saves = 0;
};

// One case: kill at k, then the rerun; checks and tallies the end.
void one_case(Boot b, const Reference &r, int k, Rerun kind, Tally &t) {
  SCOPED_TRACE(std::string(model_name(b)) + " " + kill_rule(k) + " " + rerun_name(kind));
  Appliance a(b);
  prepare(a);
  a.env["VEXA_FLASHSIM_FAULTS"] = kill_rule(k);
  updtest::Outcome killed = a.run();
  EXPECT_EQ(bad_saves(a, r), "") << "after the kill";
  std::string after_kill = state(media(a), r);

  a.env.erase("VEXA_FLASHSIM_FAULTS");
  if (kind == Rerun::kRollBack) {
    // A damaged system archive: staging fails after the boot media were written.
    a.sb.write(kDir + "/hda1.tgz", std::string(4096, 'x'));
  }
  updtest::Outcome rerun;
  if (kind == Rerun::kKillInRecovery) {
    // The second run dies early: inside its recovery when one is needed
    // (sizes first, then contents), else in its own programming; a third
    // run then has to do it all. (A second run that gets through ends it.)
    a.env["VEXA_FLASHSIM_FAULTS"] = kill_rule(1 + (k * 7) % (r.ops / 2 + 1), "flash");
    rerun = a.run();
    EXPECT_EQ(bad_saves(a, r), "") << "after the kill in the recovery";
    a.env.erase("VEXA_FLASHSIM_FAULTS");
  }
  if (kind != Rerun::kKillInRecovery || rerun.status != 0) rerun = a.run();
  std::string end = state(media(a), r);
  std::string bad = bad_saves(a, r);
  ++t.runs;
  if (!bad.empty()) ++t.bad_saves;
  if (end == "old") ++t.old_end;
  else if (end == "new") ++t.new_end;
  else ++t.other;

  EXPECT_EQ(bad, "");
  if (::testing::Test::HasFailure()) {
    for (const std::string &line : rerun.syslog) std::printf("  rerun log: %s\n", line.c_str());
  }
  if (kind == Rerun::kRollBack) {
    EXPECT_EQ(end, "old") << "status " << rerun.status;
    EXPECT_NE(rerun.status, 0);
  } else {
    EXPECT_EQ(end, "new") << "status " << rerun.status;
    EXPECT_EQ(rerun.status, 0);
  }
  // A run that ended cleanly leaves neither journal nor flash saves.
  if (rerun.status == 0) {
    EXPECT_FALSE(a.sb.exists(kDir + "/update.journal"));
    EXPECT_FALSE(a.sb.exists(kDir + "/b@ckup"));
  }
  if (std::getenv("VEXA_INTERRUPT_CAMPAIGN")) {
    std::printf("CASE %s k=%d %s: killed %d (%s), end %d %s\n", model_name(b), k, rerun_name(kind),
                killed.status, after_kill.c_str(), rerun.status, end.c_str());
  }
}

// The kill points a run covers: all of them for the full campaign, else a
// sample that includes the first and the last operation.
std::vector<int> points(int ops, bool full) {
  if (full || ops <= 8) {
    std::vector<int> all;
    for (int k = 1; k <= ops; ++k) all.push_back(k);
    return all;
  }
#ifdef VEXA_TEST_EMULATED
  const int samples = 3;
#else
  const int samples = 5;
#endif
  std::set<int> picked = {1, ops};
  for (int i = 1; i + 1 < samples; ++i) picked.insert(1 + i * (ops - 1) / (samples - 1));
  return {picked.begin(), picked.end()};
}

void campaign(Boot b) {
  const char *mode = std::getenv("VEXA_INTERRUPT_CAMPAIGN");
  const bool full = mode && std::string(mode) == "full";
  const Reference r = reference(b);
  ASSERT_GT(r.ops, 0);
  ASSERT_NE(r.old, r.fresh);
  std::map<Rerun, Tally> tally;
  std::vector<int> ks = points(r.ops, full);
  // VEXA_INTERRUPT_SHARD=i/n: only the points k with (k - 1) % n == i, so
  // that several processes share a full campaign.
  if (const char *shard = std::getenv("VEXA_INTERRUPT_SHARD")) {
    int i = 0, n = 1;
    if (std::sscanf(shard, "%d/%d", &i, &n) == 2 && n > 0) {
      std::erase_if(ks, [&](int k) { return (k - 1) % n != i; });
    }
  }
  for (int k : ks) {
    one_case(b, r, k, Rerun::kPlain, tally[Rerun::kPlain]);
    one_case(b, r, k, Rerun::kRollBack, tally[Rerun::kRollBack]);
  }
  // A kill inside the recovery: a sample in either mode.
  for (size_t i = 0; i < ks.size(); i += full ? 7 : 3) {
    one_case(b, r, ks[i], Rerun::kKillInRecovery, tally[Rerun::kKillInRecovery]);
  }
  for (const auto &[kind, t] : tally) {
    std::printf("CAMPAIGN %-14s %-13s ops %3d  runs %3d  old %3d  new %3d  other %d  bad saves %d\n",
                model_name(b), rerun_name(kind), r.ops, t.runs, t.old_end, t.new_end, t.other,
                t.bad_saves);
  }
}

// Fields of each history line.
std::vector<std::vector<std::string>> history(const Appliance &a) {
  std::vector<std::vector<std::string>> lines;
  if (!a.sb.exists("/var/log/vexaupdate.history")) return lines;
  std::string s = a.sb.read("/var/log/vexaupdate.history");
  for (size_t at = 0; at < s.size();) {
    size_t end = s.find('\n', at);
    std::string line = s.substr(at, end - at);
    std::vector<std::string> f;
    for (size_t p = 0;;) {
      size_t tab = line.find('\t', p);
      f.push_back(line.substr(p, tab - p));
      if (tab == std::string::npos) break;
      p = tab + 1;
    }
    lines.push_back(f);
    at = end == std::string::npos ? s.size() : end + 1;
  }
  return lines;
}

TEST(InterruptedUpdate, TornDirectoryIsRecoveredLoggedAndEnteredInTheHistory) {
  const Reference r = reference(Boot::kStandardFlash);
  Appliance a(Boot::kStandardFlash);
  prepare(a);
  // Half way through the first write of the ramdisk: the kernel grew and its
  // directory entry overlaps the ramdisk's old one.
  a.env["VEXA_FLASHSIM_FAULTS"] = "tear-write@/dev/mtd2:1";
  EXPECT_EQ(a.run().status, 137);
  EXPECT_EQ(journal_state(a), "flashing");
  a.env.erase("VEXA_FLASHSIM_FAULTS");
  updtest::Outcome o = a.run();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(state(media(a), r), "new");
  EXPECT_TRUE(vtest::logged_exact(a.sb, "recovered an interrupted update") ||
              std::find(o.syslog.begin(), o.syslog.end(), "recovered an interrupted update") !=
                  o.syslog.end());
  EXPECT_NE(o.updateLog.find("recovered an interrupted update\n"), std::string::npos);
  auto h = history(a);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0].size(), 6u);
  EXPECT_EQ(std::vector<std::string>(h[0].begin() + 1, h[0].end()),
            (std::vector<std::string>{"4.0-2198", "4.1-2300", "interrupted", "-", "-"}));
  EXPECT_EQ(std::vector<std::string>(h[1].begin() + 1, h[1].end()),
            (std::vector<std::string>{"4.0-2198", "4.1-2300", "updated", "0", "recovered"}));
}

TEST(InterruptedUpdate, TornDirectoryWithoutJournalIsStillRefused) {
  Appliance a(Boot::kStandardFlash);
  prepare(a);
  a.env["VEXA_FLASHSIM_FAULTS"] = "tear-write@/dev/mtd2:1";
  EXPECT_EQ(a.run().status, 137);
  a.env.erase("VEXA_FLASHSIM_FAULTS");
  ASSERT_EQ(::unlink(a.sb.host_path(kDir + "/update.journal").c_str()), 0);
  const Media torn = media(a);
  EXPECT_EQ(a.run().status, 18);
  EXPECT_EQ(media(a), torn);
  // An unreadable journal is no licence either: refused, nothing touched.
  a.sb.write(kDir + "/update.journal", "vexaupdate-journal 1\nstate flashing\nbogus 1\n");
  EXPECT_EQ(a.run().status, 18);
  EXPECT_EQ(media(a), torn);
  EXPECT_TRUE(a.sb.exists(kDir + "/b@ckup"));
}

// SHA-256 of a file of the appliance, as sha256sum prints it.
std::string sha256(Appliance &a, const std::string &path) {
  return a.sb.run({"sha256sum", path}).out.substr(0, 64);
}

// The update directory's journal and flash saves (name -> bytes).
Media update_dir_leftovers(Appliance &a) {
  Media m;
  m["update.journal"] = a.sb.read(kDir + "/update.journal");
  for (const auto &e : std::filesystem::directory_iterator(a.sb.host_path(kDir + "/b@ckup"))) {
    std::string name = "b@ckup/" + e.path().filename().string();
    m[name] = a.sb.read(kDir + "/" + name);
  }
  return m;
}

// Recovery writes the flash from what the journal describes; the update
// directory is filled by whoever supplies the update. A journal and saved
// copies that this appliance's updater did not write are never written to
// the flash: here they would put other bytes into the boot loader.
TEST(InterruptedUpdate, OnlyAJournalThisUpdaterWroteIsRecoveredFrom) {
  const Reference r = reference(Boot::kStandardFlash);
  Media planted;
  {
    Appliance a(Boot::kStandardFlash);
    prepare(a);
    a.env["VEXA_FLASHSIM_FAULTS"] = "tear-write@/dev/mtd2:1";
    EXPECT_EQ(a.run().status, 137);
    a.env.erase("VEXA_FLASHSIM_FAULTS");
    ASSERT_EQ(journal_state(a), "flashing");
    ASSERT_TRUE(a.sb.exists("/usr/vexa/etc/private/update.journal.sha256"));
    // The saved boot loader replaced, the journal's digest made to match.
    const std::string saved = kDir + "/b@ckup/mtd_RedBoot";
    const std::string old_sum = sha256(a, saved);
    a.sb.write(saved, std::string(a.sb.read(saved).size(), 'E'));
    std::string j = a.sb.read(kDir + "/update.journal");
    size_t at = j.find(old_sum);
    ASSERT_NE(at, std::string::npos);
    a.sb.write(kDir + "/update.journal", j.replace(at, 64, sha256(a, saved)));
    planted = update_dir_leftovers(a);

    // On this appliance: the edited journal is not the one on record. The
    // directory is torn, and without a journal that is refused.
    const Media torn = media(a);
    updtest::Outcome o = a.run();
    EXPECT_EQ(o.status, 18);
    EXPECT_EQ(media(a), torn);
    EXPECT_TRUE(vtest::logged_exact(
        o.syslog, "the run journal /volume1/upd@te/update.journal was not written by this "
                  "appliance's updater; it is ignored"));
  }
  {
    // One of this updater's journals (on the record) that names another
    // flash directory device: refused, nothing written.
    Appliance a(Boot::kStandardFlash);
    prepare(a);
    a.env["VEXA_FLASHSIM_FAULTS"] = "tear-write@/dev/mtd2:1";
    EXPECT_EQ(a.run().status, 137);
    a.env.erase("VEXA_FLASHSIM_FAULTS");
    std::string j = a.sb.read(kDir + "/update.journal");
    size_t at = j.find("\ndirectory /dev/mtd7\n");
    ASSERT_NE(at, std::string::npos);
    a.sb.write(kDir + "/update.journal", j.replace(at, 21, "\ndirectory /dev/mtd5\n"));
    a.sb.write("/usr/vexa/etc/private/update.journal.sha256",
               sha256(a, kDir + "/update.journal") + "\n", 0600);
    const Media torn = media(a);
    updtest::Outcome o = a.run();
    EXPECT_EQ(o.status, 18);
    EXPECT_EQ(media(a), torn);
    EXPECT_TRUE(vtest::logged_exact(o.syslog,
                                    "the run journal names the flash directory [/dev/mtd5], this "
                                    "appliance's is [/dev/mtd7]; nothing is written"));
    EXPECT_EQ(bad_saves(a, r), "");
  }
  // In the update directory of another appliance, whose flash is intact:
  // the update runs as if they were not there, and its own saves replace them.
  Appliance b(Boot::kStandardFlash);
  prepare(b);
  for (const auto &[name, bytes] : planted) b.sb.write(kDir + "/" + name, bytes);
  updtest::Outcome o = b.run();
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(state(media(b), r), "new");
  EXPECT_FALSE(b.sb.exists(kDir + "/update.journal"));
  EXPECT_FALSE(b.sb.exists("/usr/vexa/etc/private/update.journal.sha256"));
}

// A run that ends, whatever its result, is entered in the history once: the
// next run does not count it again as an interrupted one.
TEST(InterruptedUpdate, ARunThatEndsIsNotCountedAgainAsInterrupted) {
  struct Case {
    const char *name;
    // The second run, after a kill in the programming: how it fails.
    void (*spoil)(Appliance &);
    std::vector<std::string> second;  // its history fields: outcome, code, recovered
    std::vector<std::string> third;
  };
  const Case cases[] = {
      // It recovers, then refuses an update that is not newer.
      {"analysis fails after the recovery",
       [](Appliance &a) {
         updtest::Version older;
         older.build = "2100";
         updtest::write_update_version(a.sb, older, kDir);
       },
       {"failed", "", "recovered"},
       {"updated", "0", "-"}},
      // It recovers, rewrites, fails staging, and its rollback fails: the
      // journal stays for the third run, which puts the originals back.
      {"rollback fails",
       [](Appliance &a) {
         a.sb.write(kDir + "/hda1.tgz", std::string(4096, 'x'));
         a.env["VEXA_FLASHSIM_FAULTS"] = "erase@/dev/mtd1:3+";
       },
       {"failed", "26", "recovered"},
       {"updated", "0", "recovered"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Appliance a(Boot::kStandardFlash);
    prepare(a);
    const std::string archive = a.sb.read(kDir + "/hda1.tgz");
    a.env["VEXA_FLASHSIM_FAULTS"] = "tear-write@/dev/mtd2:1";
    EXPECT_EQ(a.run().status, 137);
    a.env.erase("VEXA_FLASHSIM_FAULTS");
    c.spoil(a);
    updtest::Outcome second = a.run();
    EXPECT_NE(second.status, 0);
    a.env.erase("VEXA_FLASHSIM_FAULTS");
    a.sb.write(kDir + "/hda1.tgz", archive);
    updtest::write_update_version(a.sb, updtest::newer_update(), kDir);
    updtest::Outcome third = a.run();
    EXPECT_EQ(third.status, 0);
    auto h = history(a);
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0][3], "interrupted");
    std::vector<std::string> second_fields = {h[1][3], h[1][4], h[1][5]};
    std::vector<std::string> want = c.second;
    if (want[1].empty()) want[1] = std::to_string(second.status);
    EXPECT_EQ(second_fields, want);
    EXPECT_EQ((std::vector<std::string>{h[2][3], h[2][4], h[2][5]}), c.third);
  }
}

TEST(InterruptedUpdate, SecondUpdaterRefusesAndTouchesNothing) {
  Appliance a(Boot::kStandardFlash);
  prepare(a);
  const Media before = media(a);
  // The first updater's lock, as a running one holds it.
  a.sb.write("/tmp/lock/lock_update", "");
  int fd = ::open(a.sb.host_path("/tmp/lock/lock_update").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  updtest::Outcome o = a.run();
  ::close(fd);
  EXPECT_EQ(o.status, 41);
  EXPECT_TRUE(o.progress.empty());
  EXPECT_EQ(o.updateLog, "");
  EXPECT_NE(std::find(o.syslog.begin(), o.syslog.end(),
                      "another updater is running; this one stops and changes nothing"),
            o.syslog.end());
  EXPECT_EQ(media(a), before);
  EXPECT_FALSE(a.sb.exists(kDir + "/update.journal"));
  EXPECT_FALSE(a.sb.exists(kDir + "/b@ckup"));
  auto h = history(a);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0][3], "refused");
  EXPECT_EQ(h[0][4], "41");
  // Once the first one is gone, the lock is free.
  EXPECT_EQ(a.run().status, 0);
}

// The recovery reads the partitions' sizes before it changes any: a size
// that cannot be read stops it with nothing written, and the next run
// recovers.
TEST(InterruptedUpdate, RecoveryThatCannotReadASizeWritesNothing) {
  const Reference r = reference(Boot::kStandardFlash);
  Appliance a(Boot::kStandardFlash);
  prepare(a);
  a.env["VEXA_FLASHSIM_FAULTS"] = "tear-write@/dev/mtd2:1";
  EXPECT_EQ(a.run().status, 137);
  const Media torn = media(a);
  a.env["VEXA_FLASHSIM_FAULTS"] = "getinfo@/dev/mtd2:1";
  updtest::Outcome o = a.run();
  EXPECT_EQ(o.status, 20);
  EXPECT_EQ(media(a), torn);
  EXPECT_TRUE(vtest::logged_containing(o.syslog, "cannot read the size of [/dev/mtd2]"));
  EXPECT_EQ(journal_state(a), "flashing");
  EXPECT_EQ(bad_saves(a, r), "");
  a.env.erase("VEXA_FLASHSIM_FAULTS");
  EXPECT_EQ(a.run().status, 0);
  EXPECT_EQ(state(media(a), r), "new");
}

// A lock that cannot be taken (here a directory holds its place) is no
// licence to run without it.
TEST(InterruptedUpdate, UpdaterThatCannotTakeTheLockRefuses) {
  Appliance a(Boot::kStandardFlash);
  prepare(a);
  const Media before = media(a);
  a.sb.write("/tmp/lock/lock_update/keep", "");
  updtest::Outcome o = a.run();
  EXPECT_EQ(o.status, 41);
  EXPECT_TRUE(vtest::logged_exact(
      o.syslog, "the update lock cannot be taken; this one stops and changes nothing"));
  EXPECT_EQ(media(a), before);
  EXPECT_FALSE(a.sb.exists(kDir + "/update.journal"));
  EXPECT_FALSE(a.sb.exists(kDir + "/b@ckup"));
}

TEST(InterruptedUpdate, StandardFlash) { campaign(Boot::kStandardFlash); }
TEST(InterruptedUpdate, JuniorFlash) { campaign(Boot::kJuniorFlash); }
TEST(InterruptedUpdate, BootPartition) { campaign(Boot::kBootPartition); }

}  // namespace
