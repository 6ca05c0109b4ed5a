// The task record and the "vexaschedule" store: defaults, ids, the stored
// form of a task, both copies, the crontab's task lines, plugins around an
// edit, and concurrent writers.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

#include <vexasched/vexasched.h>
#include <vlibc/error.h>

#include "tests/scheduler/sched_fixture.h"
#include "scheduler/internal/backend.h"
#include "scheduler/internal/task_params.h"

using schedtest::log_texts;
using schedtest::SchedRoot;

namespace {

// Owns a record from VEXASchedTaskAlloc, which starts with the defaults of a new task, and frees
// it when the test ends.
struct TaskPtr {
  PVEXA_SCHED_TASK p;
  TaskPtr() : p(VEXASchedTaskAlloc()) {}
  ~TaskPtr() {
    if (p) VEXASchedTaskFree(p);
  }
  PVEXA_SCHED_TASK operator->() const { return p; }
  PVEXA_SCHED_TASK get() const { return p; }
};

// A section of the store as the system writes it (keys in the hash's order
// are not asserted; tests read single values back).
std::string section(long id, const std::string &extra = "") {
  // A stored section with the keys a load needs and no empty line before or after it. Extra lines
  // follow the others, so a key repeated there is read over the first one. Its task line starts
  // "2\t1".
  return "[" + std::to_string(id) + "]\nid=" + std::to_string(id) +
         "\nname=T\nrun hour=1\nrun min=2\napp=a\napp name=an\naction=x\ncmd=\nstate=enabled\n"
         "type=daily\n" + extra;
}

// Keeps the lines that name the task command, in crontab order and with their own line feeds, so
// comparisons ignore every other line.
std::string crontab_task_lines(const std::string &crontab) {
  std::string out;
  size_t pos = 0;
  while (pos < crontab.size()) {
    size_t nl = crontab.find('\n', pos);
    std::string line = crontab.substr(pos, nl - pos + 1);
    if (line.find("/tmp/vexaschedtask") != std::string::npos) out += line;
    pos = nl == std::string::npos ? crontab.size() : nl + 1;
  }
  return out;
}

// A new record holds id -1 and the name of the first free id. When the name is emptied, the save
// restores it, and it writes the same text to both copies. It leaves the backend and the next
// trigger time out of the store, and appends the task line after the crontab's own lines without
// logging anything.
TEST(TaskStore, FirstTaskGetsIdOneAndItsDefaultName) {
  SchedRoot root("SHELL=/bin/sh\n# foreign\n");
  root.enter();
  TaskPtr t;
  ASSERT_NE(t.get(), nullptr);
  EXPECT_EQ(t->backend, VEXA_SCHED_BACKEND_SCHEDULE);
  EXPECT_EQ(t->id, -1);
  EXPECT_STREQ(t->name, "Task 1");
  EXPECT_STREQ(t->week, "1111111");
  EXPECT_STREQ(t->editDialog, "VEXA.KRT.TaskScheduler.EditDialog");
  EXPECT_EQ(t->startYear, 0u);
  EXPECT_EQ(t->listable, 1);
  EXPECT_EQ(t->canRunTaskSameTime, 0);
  t->name[0] = '\0';
  VEXASchedTaskSetRunHour(t.get(), 3);
  VEXASchedTaskSetRunMin(t.get(), 15);
  VEXASchedTaskSetCmd(t.get(), "/bin/true");
  ASSERT_EQ(VEXASchedTaskSave(t.get()), 0);
  EXPECT_EQ(t->id, 1);
  EXPECT_STREQ(t->name, "Task 1");

  std::string store = root.sb.read("/tmp/scheduled_tasks");
  EXPECT_EQ(store, root.sb.read("/usr/vexa/etc/scheduled_tasks"));
  EXPECT_EQ(store.rfind("\n[1]\n", 0), 0u) << store;  // an empty store starts with an empty line
  // The command is stored base64-encoded.
  EXPECT_NE(store.find("\ncmd=L2Jpbi90cnVl\n"), std::string::npos) << store;
  EXPECT_NE(store.find("\nrun hour=3\n"), std::string::npos);
  EXPECT_EQ(store.find("backend"), std::string::npos);
  EXPECT_EQ(store.find("next trigger time"), std::string::npos);
  EXPECT_EQ(root.sb.read("/etc/crontab"),
            "SHELL=/bin/sh\n# foreign\n15\t3\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n");
  EXPECT_TRUE(log_texts(root.sb).empty());
}

struct IdCase {
  std::vector<long> stored;
  long next;
};

// "ids_1_2_4": the ids the store holds (ctest names the case by them).
std::string id_case_name(const IdCase &c) {
  // An empty list names the case "empty_store".
  std::string name = "ids";
  for (long id : c.stored) name += "_" + std::to_string(id);
  return c.stored.empty() ? "empty_store" : name;
}

void PrintTo(const IdCase &c, std::ostream *os) { *os << id_case_name(c) << " -> " << c.next; }

class TaskIds : public ::testing::TestWithParam<IdCase> {};

// The new task takes the smallest positive id missing from the store, whatever the order of its
// sections: 1, 2, 4 gives 3, and 3, 1, 2, 7 gives 4. The default name made at allocation already
// carries that id.
TEST_P(TaskIds, NewTaskTakesTheFirstGap) {
  SchedRoot root;
  std::string store;
  for (long id : GetParam().stored) store += section(id);
  root.sb.write("/tmp/scheduled_tasks", store);
  root.enter();
  TaskPtr t;
  ASSERT_NE(t.get(), nullptr);
  EXPECT_EQ(t->name, "Task " + std::to_string(GetParam().next));
  ASSERT_EQ(VEXASchedTaskSave(t.get()), 0);
  EXPECT_EQ(t->id, GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(Gaps, TaskIds,
                         ::testing::Values(IdCase{{}, 1}, IdCase{{1, 2, 4}, 3}, IdCase{{2, 3}, 1},
                                           IdCase{{1, 2, 3}, 4}, IdCase{{3, 1, 2, 7}, 4}),
                         [](const auto &info) { return id_case_name(info.param); });

struct ReadCase {
  const char *name;
  std::string extra;      // lines added to (or replacing, see drop) the section
  const char *drop;       // key line removed from the section, or null
  int result;             // of VEXASchedTaskLoad
  std::vector<std::string> log;
  const char *week = "1111111";
};

void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.name; }

class StoredSection : public ::testing::TestWithParam<ReadCase> {};

// Removes the key's line from the line feed before it up to the one ending it, which stays; the
// cases drop only keys the section holds.
std::string drop_line(std::string s, const char *key) {
  if (!key) return s;
  size_t p = s.find(std::string("\n") + key + "=");
  size_t e = s.find('\n', p + 1);
  return s.erase(p, e - p);
}

// The section gets a leading empty line and id 5. A load that succeeds must give the case's week
// (all days when the section has none) and the enabled state, and the log must hold exactly the
// case's messages.
TEST_P(StoredSection, ReadsOrRefuses) {
  const ReadCase &c = GetParam();
  SchedRoot root;
  root.sb.write("/tmp/scheduled_tasks", "\n" + drop_line(section(5, c.extra), c.drop));
  root.enter();
  auto t = std::make_unique<VEXA_SCHED_TASK>();
  EXPECT_EQ(VEXASchedTaskLoad(5, t.get()), c.result);
  if (c.result == 0) {
    EXPECT_STREQ(t->week, c.week);
    EXPECT_EQ(t->state, VEXA_SCHED_STATE_ENABLED);
  }
  EXPECT_EQ(log_texts(root.sb), c.log);
}

// A failed load logs four messages: from the read of the key or value, the conversion, the backend
// dispatch and the load. The last three carry the error the first recorded. A missing key, an
// owner that is not a number and bad base64 differ only in that first message and in the error
// code.
INSTANTIATE_TEST_SUITE_P(
    Sections, StoredSection,
    ::testing::Values(
        ReadCase{"with_week", "week=0000011\n", nullptr, 0, {}, "0000011"},
        ReadCase{"no_week", "", nullptr, 0, {}},
        ReadCase{"no_run_hour", "", "run hour", -1,
                 {"task_params.cpp:N Get hash value failed. key:[run hour]. [0x2000 task_params.cpp:N]",
                  "backend_vexaschedule.cpp:N Init task from hash failed. [0x2000 task_params.cpp:N]",
                  "task_dispatch.cpp:N Failed to get_by_id for backend [0] id:[5] [0x2000 task_params.cpp:N]",
                  "task_load.cpp:N get task failed. [5] [0x2000 task_params.cpp:N]"}},
        ReadCase{"owner_12x", "owner=12x\n", nullptr, -1,
                 {"task_params.cpp:N parm_table[11].fnFromHashStr failed.",
                  "backend_vexaschedule.cpp:N Init task from hash failed. [0x4000 task_params.cpp:N]",
                  "task_dispatch.cpp:N Failed to get_by_id for backend [0] id:[5] [0x4000 task_params.cpp:N]",
                  "task_load.cpp:N get task failed. [5] [0x4000 task_params.cpp:N]"}},
        ReadCase{"bad_base64", "cmd=%%%\n", nullptr, -1,
                 {"task_params.cpp:N Base64 decoding failed. [%%%] [0x4000 task_params.cpp:N]",
                  "backend_vexaschedule.cpp:N Init task from hash failed. [0x4000 task_params.cpp:N]",
                  "task_dispatch.cpp:N Failed to get_by_id for backend [0] id:[5] [0x4000 task_params.cpp:N]",
                  "task_load.cpp:N get task failed. [5] [0x4000 task_params.cpp:N]"}}),
    [](const auto &info) { return info.param.name; });

// The extra lines come after the section's own, so the later id and week win; "id=12x" reads as
// 12, and the owner, absent before, reads as 7.
TEST(TaskStore, LaxAndStrictNumbersAndNames) {
  SchedRoot root;
  // Later lines of a key win over the section's first ones.
  root.sb.write("/tmp/scheduled_tasks", "\n" + section(5, "id=12x\nweek=0100000\nowner=7\n"));
  root.enter();
  auto t = std::make_unique<VEXA_SCHED_TASK>();
  ASSERT_EQ(VEXASchedTaskLoad(5, t.get()), 0);
  EXPECT_EQ(t->id, 12);  // trailing characters of a signed number are ignored
  EXPECT_STREQ(t->week, "0100000");
  EXPECT_STREQ(t->cmd, "");
  EXPECT_EQ(t->runHour, 1u);
  EXPECT_EQ(t->owner, 7u);
  // An unknown state name leaves the field as it was: a task that holds the
  // defaults stays enabled.
  TaskPtr d;
  vexa::sched::SectionPairs pairs;
  // The comma operator chains two or three adds per statement; together the pairs give the keys of
  // a minimal section.
  pairs.add("id", "3"), pairs.add("name", "n"), pairs.add("run hour", "1");
  pairs.add("run min", "0"), pairs.add("app", ""), pairs.add("app name", "");
  pairs.add("action", ""), pairs.add("cmd", ""), pairs.add("state", "sleeping");
  pairs.add("type", "weekly");
  // The conversion fills the allocated record in place, over its defaults.
  ASSERT_TRUE(vexa::sched::task_from_pairs(pairs, *d.get()));
  EXPECT_EQ(d->state, VEXA_SCHED_STATE_ENABLED);
  EXPECT_EQ(d->type, VEXA_SCHED_TYPE_WEEKLY);
}

// The name's line feed is stored as a blank and reads back as one, while the command is stored
// base64-encoded and reads back with its line feed.
TEST(TaskStore, CommandKeepsItsLineFeedOtherTextsGetBlanks) {
  SchedRoot root;
  root.enter();
  TaskPtr t;
  VEXASchedTaskSetName(t.get(), "two\nlines");
  VEXASchedTaskSetCmd(t.get(), "echo a\necho b");
  ASSERT_EQ(VEXASchedTaskSave(t.get()), 0);
  std::string store = root.sb.read("/tmp/scheduled_tasks");
  EXPECT_NE(store.find("\nname=two lines\n"), std::string::npos) << store;
  EXPECT_NE(store.find("\ncmd=ZWNobyBhCmVjaG8gYg==\n"), std::string::npos) << store;
  auto back = std::make_unique<VEXA_SCHED_TASK>();
  ASSERT_EQ(VEXASchedTaskLoad(1, back.get()), 0);
  EXPECT_STREQ(back->cmd, "echo a\necho b");
  EXPECT_STREQ(back->name, "two lines");
  EXPECT_EQ(back->state, VEXA_SCHED_STATE_ENABLED);
  EXPECT_EQ(back->backend, VEXA_SCHED_BACKEND_SCHEDULE);
}

// The task line of id 9, absent from the store, goes, the others' lines keep their order, and the
// task lines follow in id order. Task 1 repeats every 4 hours from 8 to 20 and task 2 runs at 0:07
// on weekdays 1 and 5 from "0100010"; task 3, saved disabled, has no line.
TEST(TaskStore, SyncKeepsForeignLinesInPlaceAndSkipsDisabledTasks) {
  SchedRoot root(
      "SHELL=/bin/sh\n"
      "0\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=9\n"
      "# comment\n"
      "5\t4\t*\t*\t*\troot\t/usr/bin/backup\n");
  root.enter();
  TaskPtr a, b, c;
  VEXASchedTaskSetRunHour(a.get(), 8);
  VEXASchedTaskSetRepeatHour(a.get(), 4);
  VEXASchedTaskSetLastWorkHour(a.get(), 20);
  ASSERT_EQ(VEXASchedTaskSave(a.get()), 0);
  VEXASchedTaskSetWeekly(b.get());
  VEXASchedTaskSetWeek(b.get(), "0100010");
  VEXASchedTaskSetRunMin(b.get(), 7);
  ASSERT_EQ(VEXASchedTaskSave(b.get()), 0);
  VEXASchedTaskSetEnabled(c.get(), 0);
  ASSERT_EQ(VEXASchedTaskSave(c.get()), 0);
  EXPECT_EQ(root.sb.read("/etc/crontab"),
            "SHELL=/bin/sh\n"
            "# comment\n"
            "5\t4\t*\t*\t*\troot\t/usr/bin/backup\n"
            "0\t8,12,16,20\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"
            "7\t0\t*\t*\t1,5\troot\t/tmp/vexaschedtask --run id=2\n");
  // The disabled task keeps its section.
  EXPECT_NE(root.sb.read("/tmp/scheduled_tasks").find("\n[3]\n"), std::string::npos);
  // An edit rewrites the task's own line only.
  VEXASchedTaskSetLastWorkHour(a.get(), 19);
  VEXASchedTaskSetEnabled(c.get(), 1);
  VEXASchedTaskSetMonthly(c.get());
  VEXASchedTaskSetStartDay(c.get(), 31);
  // Lowering the last work hour to 19 drops 20 from task 1's list, and task 3, now enabled and
  // monthly on day 31, gets its "0\t0\t31\t*\t*" line after task 2's.
  ASSERT_EQ(VEXASchedTaskSave(a.get()), 0);
  ASSERT_EQ(VEXASchedTaskSave(c.get()), 0);
  EXPECT_EQ(crontab_task_lines(root.sb.read("/etc/crontab")),
            "0\t8,12,16\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"
            "7\t0\t*\t*\t1,5\troot\t/tmp/vexaschedtask --run id=2\n"
            "0\t0\t31\t*\t*\troot\t/tmp/vexaschedtask --run id=3\n");
}

// A save against a crontab out of step with the store (lines missing, stale,
// out of order, commented out or followed by another line) ends with every
// task line regenerated from the store.
struct StepCase {
  const char *name;
  std::string crontab;
  std::string expected;
  friend void PrintTo(const StepCase &c, std::ostream *os) { *os << c.name; }
};

class SaveAgainstCrontab : public ::testing::TestWithParam<StepCase> {};

// The store holds tasks 1, 2 and 5 and a disabled 3. Once task 2 is saved with minute 40, the
// crontab must hold its other lines first, in their order, then the lines of 1, 2 and 5 in id
// order, whatever task lines it held before.
TEST_P(SaveAgainstCrontab, EndsAsTheWholeStoreSays) {
  SchedRoot root(GetParam().crontab);
  const std::string store = "\n" + section(1) + section(2) + section(3, "state=disabled\n") + section(5);
  root.sb.write("/tmp/scheduled_tasks", store);
  root.sb.write("/usr/vexa/etc/scheduled_tasks", store);
  root.enter();
  auto t = std::make_unique<VEXA_SCHED_TASK>();
  ASSERT_EQ(VEXASchedTaskLoad(2, t.get()), 0);
  VEXASchedTaskSetRunMin(t.get(), 40);
  ASSERT_EQ(VEXASchedTaskSave(t.get()), 0);
  EXPECT_EQ(root.sb.read("/etc/crontab"), GetParam().expected);
}

// section() gives run hour 1 and minute 2, hence "2\t1"; kOld2 is task 2 before the save and kNew2
// after it.
const std::string kLine1 = "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n";
const std::string kOld2 = "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=2\n";
const std::string kNew2 = "40\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=2\n";
const std::string kLine5 = "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=5\n";

// The disabled task's line and the commented-out line go, a foreign line after the task lines
// moves ahead of them, and a crontab ending without a line feed gets one.
INSTANTIATE_TEST_SUITE_P(
    Step, SaveAgainstCrontab,
    ::testing::Values(
        StepCase{"InStepWithoutTheSavedLine", "SHELL=/bin/sh\n" + kLine1 + kLine5,
                 "SHELL=/bin/sh\n" + kLine1 + kNew2 + kLine5},
        StepCase{"NoTaskLines", "SHELL=/bin/sh", "SHELL=/bin/sh\n" + kLine1 + kNew2 + kLine5},
        StepCase{"LineOfADisabledTask",
                 "SHELL=/bin/sh\n" + kLine1 + "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=3\n" + kLine5,
                 "SHELL=/bin/sh\n" + kLine1 + kNew2 + kLine5},
        StepCase{"OutOfOrder", "SHELL=/bin/sh\n" + kLine5 + kLine1,
                 "SHELL=/bin/sh\n" + kLine1 + kNew2 + kLine5},
        StepCase{"ForeignLineAfter", "SHELL=/bin/sh\n" + kLine1 + kLine5 + "0\t3\t*\t*\t*\troot\t/bin/true\n",
                 "SHELL=/bin/sh\n0\t3\t*\t*\t*\troot\t/bin/true\n" + kLine1 + kNew2 + kLine5},
        StepCase{"LineCommentedOut", "SHELL=/bin/sh\n" + kLine1 + "#" + kOld2 + kLine5,
                 "SHELL=/bin/sh\n" + kLine1 + kNew2 + kLine5},
        StepCase{"LastLineWithoutLineFeed", "SHELL=/bin/sh\n" + kLine1 + kLine5.substr(0, kLine5.size() - 1),
                 "SHELL=/bin/sh\n" + kLine1 + kNew2 + kLine5}),
    [](const auto &info) { return std::string(info.param.name); });

// Saving a record whose id 4 is not stored fails before the plugin runs and before any store file
// exists; an edit of a stored task calls the plugin before and after the save.
TEST(TaskStore, EditOfATaskNotStoredFailsBeforeAnyPlugin) {
  SchedRoot root;
  // The plugin answers the version query with 1.0 and otherwise appends its first argument and the
  // values it is handed to a log.
  root.sb.write("/usr/libexec/task_edit/record",
                "#!/bin/sh\n[ \"$1\" = --sdk-mod-ver ] && { echo 1.0; exit 0; }\n"
                "echo \"$1 $RESULT $ORG_TASK_ID $NEW_TASK_ID $ORG_HOUR $NEW_HOUR $NEW_NAME\" "
                ">> /tmp/plugin.log\n",
                0755);
  root.enter();
  TaskPtr t;
  VEXASchedTaskSetId(t.get(), 4);
  EXPECT_EQ(VEXASchedTaskSave(t.get()), -1);
  EXPECT_FALSE(root.sb.exists("/tmp/plugin.log"));
  EXPECT_FALSE(root.sb.exists("/tmp/scheduled_tasks"));

  // A stored task: the plugins see the old and the new version.
  TaskPtr s;
  VEXASchedTaskSetRunHour(s.get(), 2);
  // This first save, of a new task, adds nothing to the plugin log.
  ASSERT_EQ(VEXASchedTaskSave(s.get()), 0);
  VEXASchedTaskSetRunHour(s.get(), 5);
  VEXASchedTaskSetName(s.get(), "a name longer than thirty-one characters");
  ASSERT_EQ(VEXASchedTaskSave(s.get()), 0);
  // The pre call sees an empty RESULT, hence the two blanks, and the post call sees RESULT 0. Both
  // see ids 1 and 1, hours 2 and 5, and the name cut to its first 31 characters.
  EXPECT_EQ(root.sb.read("/tmp/plugin.log"),
            "--pre  1 1 2 5 a name longer than thirty-one c\n"
            "--post 0 1 1 2 5 a name longer than thirty-one c\n");
}

// Links stand at the working copy's name and at two scratch names, one of which holds this process
// id. The save must leave the target unchanged, create nothing through the dangling link, and put
// a regular file without the target's text at the working copy's name.
TEST(TaskStore, PlantedLinksAreNeverFollowed) {
  SchedRoot root;
  root.sb.write("/etc/precious", "keep\n");
  root.sb.write("/usr/vexa/etc/scheduled_tasks", section(1) + section(2));
  // The names a predictable scratch copy would have, an existing and a
  // dangling target, and a link in place of the store itself.
  root.enter();
  std::string pid = std::to_string(getpid());
  ASSERT_EQ(symlink("/etc/precious", ("/tmp/scheduled_tasks.tmp." + pid).c_str()), 0);
  ASSERT_EQ(symlink("/etc/created", "/tmp/scheduled_tasks.tmp"), 0);
  ASSERT_EQ(symlink("/etc/precious", "/tmp/scheduled_tasks"), 0);
  TaskPtr t;
  ASSERT_EQ(VEXASchedTaskSave(t.get()), 0);
  EXPECT_EQ(root.sb.read("/etc/precious"), "keep\n");
  EXPECT_FALSE(root.sb.exists("/etc/created"));
  struct stat st {};
  ASSERT_EQ(lstat("/tmp/scheduled_tasks", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(root.sb.read("/tmp/scheduled_tasks").find("keep"), std::string::npos);
  // The link read as no working copy: the tasks of the persistent copy stay.
  EXPECT_EQ(t->id, 3);
  EXPECT_EQ(root.sb.read("/tmp/scheduled_tasks"), root.sb.read("/usr/vexa/etc/scheduled_tasks"));
  // Task 3 keeps the default hour and minute of 0.
  EXPECT_EQ(crontab_task_lines(root.sb.read("/etc/crontab")),
            "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"
            "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=2\n"
            "0\t0\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=3\n");
}

// What a reboot (or another user) leaves at the working copy's name while
// the persistent copy holds tasks 1, 2 and 4.
struct RebootCase {
  const char *name;
  // Puts something at the working copy's name before the sandbox is entered.
  void (*plant)(vtest::Sandbox &sb);
  // False where the planted file may answer lookups, so the load and default-name checks are
  // skipped for that case.
  bool lookups_read_the_persistent_copy = true;
  friend void PrintTo(const RebootCase &c, std::ostream *os) { *os << c.name; }
};

class StoreAfterReboot : public ::testing::TestWithParam<RebootCase> {};

// The persistent copy holds tasks 1, 2 and 4, and /etc/other holds a task 7 for a link to point
// at. After a save the new task is 3 and the persistent copy holds 1 to 4 but not 7. The working
// copy is a regular file of the effective user with mode 0644 and the same text. /etc/other is
// unchanged, and the crontab lists the four tasks in id order.
TEST_P(StoreAfterReboot, StartsFromThePersistentCopy) {
  SchedRoot root(
      "SHELL=/bin/sh\n"
      "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"
      "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=2\n"
      "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=4\n");
  root.sb.write("/usr/vexa/etc/scheduled_tasks", section(1) + section(2) + section(4));
  root.sb.write("/etc/other", section(7));
  GetParam().plant(root.sb);
  root.enter();
  // Lookups see the stored tasks.
  if (GetParam().lookups_read_the_persistent_copy) {
    auto stored = std::make_unique<VEXA_SCHED_TASK>();
    ASSERT_EQ(VEXASchedTaskLoad(4, stored.get()), 0);
    EXPECT_EQ(stored->id, 4);
  }
  // A new task takes the gap and every stored task stays, in both copies and
  // in the crontab.
  TaskPtr t;
  if (GetParam().lookups_read_the_persistent_copy) {
    EXPECT_STREQ(t->name, "Task 3");
  }
  ASSERT_EQ(VEXASchedTaskSave(t.get()), 0);
  EXPECT_EQ(t->id, 3);
  std::string store = root.sb.read("/usr/vexa/etc/scheduled_tasks");
  for (const char *id : {"[1]\n", "[2]\n", "[3]\n", "[4]\n"})
    EXPECT_NE(store.find(id), std::string::npos) << id << store;
  EXPECT_EQ(store.find("[7]"), std::string::npos) << store;
  struct stat st {};
  ASSERT_EQ(lstat("/tmp/scheduled_tasks", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(root.sb.read("/tmp/scheduled_tasks"), store);
  EXPECT_EQ(root.sb.read("/etc/other"), section(7));
  EXPECT_EQ(crontab_task_lines(root.sb.read("/etc/crontab")),
            "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"
            "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=2\n"
            "0\t0\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=3\n"
            "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=4\n");
}

INSTANTIATE_TEST_SUITE_P(
    Planted, StoreAfterReboot,
    ::testing::Values(
        RebootCase{"Nothing", [](vtest::Sandbox &) {}},
        RebootCase{"LinkToAnotherStore",
                   [](vtest::Sandbox &sb) { sb.symlink("/etc/other", "/tmp/scheduled_tasks"); }},
        RebootCase{"DanglingLink",
                   [](vtest::Sandbox &sb) { sb.symlink("/etc/none", "/tmp/scheduled_tasks"); }},
        RebootCase{"Fifo",
                   [](vtest::Sandbox &sb) {
                     // A named pipe at the working copy's name.
                     ASSERT_EQ(mkfifo(sb.host_path("/tmp/scheduled_tasks").c_str(), 0666), 0);
                   }},
        RebootCase{"AnotherUsersFile",
                   [](vtest::Sandbox &sb) {
                     // A file anyone may write, holding task 7, which is then given to another
                     // owner.
                     sb.write("/tmp/scheduled_tasks", section(7), 0666);
                     ASSERT_EQ(chown(sb.host_path("/tmp/scheduled_tasks").c_str(), 65534, 65534), 0);
                   }},
        RebootCase{"CutShortWorkingCopy",
                   [](vtest::Sandbox &sb) { sb.write("/tmp/scheduled_tasks", section(1)); },
                   false}),
    [](const auto &info) { return std::string(info.param.name); });

// With only the persistent copy present, the sync writes the working copy from it and a line for
// each task.
TEST(TaskStore, SyncPutsTheWorkingCopyBack) {
  SchedRoot root;
  root.sb.write("/usr/vexa/etc/scheduled_tasks", section(1) + section(2));
  root.enter();
  ASSERT_EQ(VEXASchedSyncCrontab(), 0);
  EXPECT_EQ(root.sb.read("/tmp/scheduled_tasks"), section(1) + section(2));
  EXPECT_EQ(crontab_task_lines(root.sb.read("/etc/crontab")),
            "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n"
            "2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=2\n");
}

// Values no crontab line can hold: the save refuses them, whatever the
// setters let through, and changes neither the crontab nor a store copy.
struct RangeCase {
  const char *name;
  // Applies the case's value through the setters.
  void (*set)(PVEXA_SCHED_TASK t);
  friend void PrintTo(const RangeCase &c, std::ostream *os) { *os << c.name; }
};

class SaveRefuses : public ::testing::TestWithParam<RangeCase> {};

// Each value goes to a new record and to a loaded stored one. Both saves must fail with
// ERR_BAD_PARAMETER and leave the crontab and both copies of the store as they were.
TEST_P(SaveRefuses, OutOfRangeValues) {
  SchedRoot root("SHELL=/bin/sh\n2\t1\t*\t*\t*\troot\t/tmp/vexaschedtask --run id=1\n");
  root.sb.write("/usr/vexa/etc/scheduled_tasks", section(1));
  root.sb.write("/tmp/scheduled_tasks", section(1));
  root.enter();
  const std::string crontab = root.sb.read("/etc/crontab");
  TaskPtr fresh;
  auto stored = std::make_unique<VEXA_SCHED_TASK>();
  ASSERT_EQ(VEXASchedTaskLoad(1, stored.get()), 0);
  for (PVEXA_SCHED_TASK t : {fresh.get(), stored.get()}) {
    GetParam().set(t);
    // Clears the error state so the check below sees the code this save sets.
    VLIBCErrSetEx(0, "", 0);
    EXPECT_EQ(VEXASchedTaskSave(t), -1) << (t == fresh.get() ? "new task" : "stored task");
    EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
    EXPECT_EQ(root.sb.read("/etc/crontab"), crontab);
    EXPECT_EQ(root.sb.read("/tmp/scheduled_tasks"), section(1));
    EXPECT_EQ(root.sb.read("/usr/vexa/etc/scheduled_tasks"), section(1));
  }
}

// Each case sets a value just outside what a crontab field takes, a huge value, or a week a
// crontab cannot list; with a 64-bit long the huge hour is 2^63 and the huge minute 2^40. A short
// week that the line writer prints is still refused here.
INSTANTIATE_TEST_SUITE_P(
    Crontab, SaveRefuses,
    ::testing::Values(
        RangeCase{"Hour24", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetRunHour(t, 24); }},
        RangeCase{"Minute60", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetRunMin(t, 60); }},
        RangeCase{"HugeHour",
                  [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetRunHour(t, 1ul << (sizeof(long) * 8 - 1)); }},
        RangeCase{"HugeMinute",
                  [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetRunMin(t, 1ul << (sizeof(long) * 8 - 24)); }},
        RangeCase{"RepeatHour24", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetRepeatHour(t, 24); }},
        RangeCase{"LastWorkHour24", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetLastWorkHour(t, 24); }},
        RangeCase{"WeeklyWithoutADay",
                  [](PVEXA_SCHED_TASK t) {
                    VEXASchedTaskSetWeekly(t);
                    VEXASchedTaskSetWeek(t, "0000000");
                  }},
        RangeCase{"WeeklyShortWeek",
                  [](PVEXA_SCHED_TASK t) {
                    VEXASchedTaskSetWeekly(t);
                    VEXASchedTaskSetWeek(t, "01");
                  }},
        RangeCase{"WeeklyOtherCharacters",
                  [](PVEXA_SCHED_TASK t) {
                    VEXASchedTaskSetWeekly(t);
                    VEXASchedTaskSetWeek(t, "01x0000");
                  }},
        RangeCase{"MonthlyDay0",
                  [](PVEXA_SCHED_TASK t) {
                    VEXASchedTaskSetMonthly(t);
                    VEXASchedTaskSetStartDay(t, 0);
                  }},
        RangeCase{"MonthlyDay32",
                  [](PVEXA_SCHED_TASK t) {
                    VEXASchedTaskSetMonthly(t);
                    VEXASchedTaskSetStartDay(t, 32);
                  }},
        RangeCase{"YearlyMonth13",
                  [](PVEXA_SCHED_TASK t) {
                    VEXASchedTaskSetYearly(t);
                    VEXASchedTaskSetStartDay(t, 1);
                    VEXASchedTaskSetStartMonth(t, 13);
                  }},
        RangeCase{"OnceInMonth0",
                  [](PVEXA_SCHED_TASK t) {
                    VEXASchedTaskSetOnce(t);
                    VEXASchedTaskSetStartDay(t, 1);
                    VEXASchedTaskSetStartMonth(t, 0);
                  }},
        RangeCase{"IdZero", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetId(t, 0); }},
        RangeCase{"NegativeId", [](PVEXA_SCHED_TASK t) { VEXASchedTaskSetId(t, -2); }}),
    [](const auto &info) { return std::string(info.param.name); });

// The body of each process of ConcurrentCreatesAllLand, which starts this
// test program again for it (a fresh program, so no lock held by another
// thread of the test process at fork time can stall the child): with
// SCHED_CREATOR set, the program makes its twenty tasks before any test
// runs and leaves with 0 when every save succeeded.
class CreatorProcess : public ::testing::Environment {
 public:
  void SetUp() override {
    const char *who = std::getenv("SCHED_CREATOR");
    if (!who) return;
    int failed = 0;
    // Twenty tasks named after the SCHED_CREATOR value and their index, so no two processes make
    // the same name.
    for (int i = 0; i < 20; ++i) {
      PVEXA_SCHED_TASK t = VEXASchedTaskAlloc();
      const std::string name = std::string(who) + "-" + std::to_string(i);
      // The save runs only for a record that was allocated and took its name.
      if (!t || VEXASchedTaskSetName(t, name.c_str()) != 0 || VEXASchedTaskSave(t) != 0) {
        std::fprintf(stderr, "%s: not saved\n", name.c_str());
        failed = 1;
      }
      if (t) VEXASchedTaskFree(t);
    }
    // _exit skips the stdio flush, so buffered output is flushed first; leaving here keeps the
    // child from running any test.
    std::fflush(nullptr);
    ::_exit(failed);
  }
};
::testing::Environment *const kCreatorProcess =
    ::testing::AddGlobalTestEnvironment(new CreatorProcess);

// Two fresh processes create twenty tasks each at once in the same sandbox. Afterwards ids 1 to 40
// must all load, with 40 distinct ids and names, both copies must match, and the crontab must hold
// forty task lines.
TEST(TaskStore, ConcurrentCreatesAllLand) {
  SchedRoot root;
  // This test program, opened before the chroot; under an emulator it is
  // started through the emulator, which opens it by its descriptor.
  const int self = open("/proc/self/exe", O_RDONLY);
  ASSERT_GE(self, 0);
  const std::string selfPath = "/proc/self/fd/" + std::to_string(self);
  const std::string emu = vtest::emulator();
  root.enter();
  constexpr int kProcs = 2;
  pid_t kids[kProcs];
  for (int p = 0; p < kProcs; ++p) {
    std::string who = "SCHED_CREATOR=p" + std::to_string(p);
    // The child's environment holds only the SCHED_CREATOR variable.
    char *const env[] = {who.data(), nullptr};
    kids[p] = fork();
    if (kids[p] == 0) {
      // Any one test, so that the environment is set up.
      const char *filter = "--gtest_filter=TaskStore.ConcurrentCreatesAllLand";
      if (emu.empty()) {
        char *const args[] = {const_cast<char *>("scheduler_tests"), const_cast<char *>(filter),
                              nullptr};
        // fexecve starts the program through the descriptor opened before entering the sandbox.
        fexecve(self, args, env);
      } else {
        // Under an emulator the program is handed over by its /proc/self/fd path with the same
        // filter.
        execle(emu.c_str(), emu.c_str(), "-0", "scheduler_tests", selfPath.c_str(), filter,
               static_cast<char *>(nullptr), env);
      }
      // Reached only when the exec fails.
      _exit(127);
    }
  }
  // The parent closes the descriptor once both children are started.
  close(self);
  for (pid_t k : kids) {
    int st = 0;
    ASSERT_EQ(waitpid(k, &st, 0), k);
    // A child's exit status of 0 means every one of its saves succeeded.
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
  }
  std::set<std::string> names;
  std::set<long> ids;
  for (long id = 1; id <= 40; ++id) {
    auto t = std::make_unique<VEXA_SCHED_TASK>();
    ASSERT_EQ(VEXASchedTaskLoad(id, t.get()), 0) << id;
    ids.insert(t->id);
    names.insert(t->name);
  }
  EXPECT_EQ(ids.size(), 40u);
  EXPECT_EQ(names.size(), 40u);
  EXPECT_EQ(root.sb.read("/tmp/scheduled_tasks"), root.sb.read("/usr/vexa/etc/scheduled_tasks"));
  std::string lines = crontab_task_lines(root.sb.read("/etc/crontab"));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 40);
}

// A flag reads back as 0 both for 2 set through the setter and for 7 written straight into the
// record. The week is cut to seven characters, and GetWeek cuts it to its buffer: "010" in four
// bytes. A new record reports itself new. A zero-size buffer, a null task and a null out pointer
// each return -1 with one logged message.
TEST(TaskAccessors, CheckArgumentsAndCutTexts) {
  SchedRoot root;
  root.enter();
  TaskPtr t;
  EXPECT_EQ(VEXASchedTaskSetCanRunFromUi(t.get(), 2), 0);
  int flag = -1;
  EXPECT_EQ(VEXASchedTaskGetCanRunFromUi(t.get(), &flag), 0);
  EXPECT_EQ(flag, 0);
  t->canEditFromUi = 7;
  EXPECT_EQ(VEXASchedTaskGetCanEditFromUi(t.get(), &flag), 0);
  EXPECT_EQ(flag, 0);
  unsigned long hour = 0;
  VEXASchedTaskSetRunHour(t.get(), 17);
  EXPECT_EQ(VEXASchedTaskGetRunHour(t.get(), &hour), 0);
  EXPECT_EQ(hour, 17u);
  VEXASchedTaskSetWeek(t.get(), "0101010101");
  EXPECT_STREQ(t->week, "0101010");
  char buf[4];
  EXPECT_EQ(VEXASchedTaskGetWeek(t.get(), buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "010");
  int is = 0;
  VEXASchedTaskSetYearly(t.get());
  EXPECT_EQ(VEXASchedTaskIsYearly(t.get(), &is), 0);
  EXPECT_EQ(is, 1);
  EXPECT_EQ(VEXASchedTaskIsNew(t.get(), &is), 0);
  EXPECT_EQ(is, 1);
  // Clears the log so only the messages of the argument checks below are compared.
  root.sb.clear_syslog();
  EXPECT_EQ(VEXASchedTaskGetName(t.get(), buf, 0), -1);
  EXPECT_EQ(VLIBCErrGet(), ERR_BAD_PARAMETER);
  EXPECT_EQ(VEXASchedTaskSetName(nullptr, "x"), -1);
  EXPECT_EQ(VEXASchedTaskGetRunMin(t.get(), nullptr), -1);
  EXPECT_EQ(log_texts(root.sb),
            (std::vector<std::string>{
                "task_accessors.cpp:N Invaild Argument (0 < cbBuf)=[0]",
                "task_accessors.cpp:N Invaild Argument (((void *)0) != pTask)=[0]",
                "task_accessors.cpp:N Invaild Argument (((void *)0) != pValue)=[0]"}));
}

}  // namespace

namespace {

struct RunCase {
  const char *cmd;
  int status;
  const char *comment;
};

// The schedule backend reports 3 with an empty comment when the command succeeds and 7 with the
// exit code when it exits nonzero. It reports 6 with the signal number when the shell is killed,
// and a null task returns -1.
TEST(TaskRun, ReportsHowTheCommandEnded) {
  SchedRoot root;
  root.enter();
  const RunCase cases[] = {
      {"true", 3, ""},
      {"exit 3", 7, "3"},
      {"exit 200", 7, "200"},
      {"kill -9 $$", 6, "9"},
  };
  const auto &backend = vexa::sched::vexaschedule_backend();
  for (const auto &c : cases) {
    // A zeroed record with only the command set.
    VEXA_SCHED_TASK t{};
    std::strcpy(t.cmd, c.cmd);
    int status = 0;
    // Starts non-empty, so the empty comment of a success shows it was written.
    char comment[8] = "x";
    ASSERT_EQ(backend.run(&t, &status, comment, sizeof comment), 0);
    EXPECT_EQ(status, c.status) << c.cmd;
    EXPECT_STREQ(comment, c.comment) << c.cmd;
  }
  int status = 0;
  char comment[4];
  EXPECT_EQ(backend.run(nullptr, &status, comment, sizeof comment), -1);
  // A power task runs only the power-off feasibility check.
  VEXA_SCHED_TASK on{};
  std::strcpy(on.appArgs, "poweron");
  std::strcpy(on.cmd, "exit 5");
  // "exit 5" does not decide the result of a poweron task, which reports 3.
  ASSERT_EQ(vexa::sched::vexaautopower_backend().run(&on, &status, comment, sizeof comment), 0);
  EXPECT_EQ(status, 3);
  std::strcpy(on.appArgs, "poweroff");
  ASSERT_EQ(vexa::sched::vexaautopower_backend().run(&on, &status, comment, sizeof comment), 0);
  EXPECT_EQ(status, 7);  // the check is not installed here: the shell says 127
  EXPECT_STREQ(comment, "127");
}

}  // namespace
