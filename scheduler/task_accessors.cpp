// The setters and getters of the task record, generated from the field table
// of vexasched/task_fields.h: every number, flag and text field is read and
// written by the same three shapes.
#include <vexasched/vexaschedgetter.h>
#include <vexasched/vexaschedsetter.h>

#include "corelib/internal/diag.h"
#include "corelib/internal/fixed_text.h"

using vexa::copy_cut;

// Defines the setter and getter pair for number field F, held in member m of type T. The setter
// stores the value as given, with no range check. Both functions return -1 when a pointer is null
// and 0 otherwise.
#define VEXA_SCHED_DEFINE_NUMBER(F, m, T)                                         \
  extern "C" int VEXASchedTaskSet##F(PVEXA_SCHED_TASK pTask, T value) {           \
    VEXA_CHECK_PTR_LOG(pTask, -1);                                                \
    pTask->m = value;                                                             \
    return 0;                                                                     \
  }                                                                               \
  extern "C" int VEXASchedTaskGet##F(const VEXA_SCHED_TASK *pTask, T *pValue) {   \
    VEXA_CHECK_PTR_LOG(pTask, -1);                                                \
    VEXA_CHECK_PTR_LOG(pValue, -1);                                               \
    *pValue = pTask->m;                                                           \
    return 0;                                                                     \
  }

// Flag pair: only the exact value 1 counts as set. A setter given 2 or -1 stores 0, and the getter
// reports 1 only when the member holds exactly 1, so any other value stored there directly reads
// as 0.
#define VEXA_SCHED_DEFINE_FLAG(F, m)                                                \
  extern "C" int VEXASchedTaskSet##F(PVEXA_SCHED_TASK pTask, int blValue) {         \
    VEXA_CHECK_PTR_LOG(pTask, -1);                                                  \
    pTask->m = blValue == 1 ? 1 : 0;                                                \
    return 0;                                                                       \
  }                                                                                 \
  extern "C" int VEXASchedTaskGet##F(const VEXA_SCHED_TASK *pTask, int *pblValue) { \
    VEXA_CHECK_PTR_LOG(pTask, -1);                                                  \
    VEXA_CHECK_PTR_LOG(pblValue, -1);                                               \
    *pblValue = pTask->m == 1 ? 1 : 0;                                              \
    return 0;                                                                       \
  }

// Text pair: the setter copies szValue into the member with copy_cut, and the getter copies the
// member into szBuf bounded by cbBuf. A zero or negative cbBuf is rejected with -1 and logged
// before anything is written.
#define VEXA_SCHED_DEFINE_TEXT(F, m)                                                  \
  extern "C" int VEXASchedTaskSet##F(PVEXA_SCHED_TASK pTask, const char *szValue) {   \
    VEXA_CHECK_PTR_LOG(pTask, -1);                                                    \
    VEXA_CHECK_PTR_LOG(szValue, -1);                                                  \
    copy_cut(pTask->m, szValue);                                                     \
    return 0;                                                                         \
  }                                                                                   \
  extern "C" int VEXASchedTaskGet##F(const VEXA_SCHED_TASK *pTask, char *szBuf,       \
                                     int cbBuf) {                                     \
    VEXA_CHECK_PTR_LOG(pTask, -1);                                                    \
    VEXA_CHECK_PTR_LOG(szBuf, -1);                                                    \
    VEXA_CHECK_LOG(0 < cbBuf, cbBuf, -1);                                             \
    copy_cut(szBuf, static_cast<std::size_t>(cbBuf), vexa::field(pTask->m));          \
    return 0;                                                                         \
  }

// Type pair for one value v: SetF takes no argument and stores v into type, replacing whatever
// type was there. IsF reports 1 only when type equals v, so exactly one Is function is true for a
// known type.
#define VEXA_SCHED_DEFINE_TYPE(F, v)                                                \
  extern "C" int VEXASchedTaskSet##F(PVEXA_SCHED_TASK pTask) {                      \
    VEXA_CHECK_PTR_LOG(pTask, -1);                                                  \
    pTask->type = (v);                                                              \
    return 0;                                                                       \
  }                                                                                 \
  extern "C" int VEXASchedTaskIs##F(const VEXA_SCHED_TASK *pTask, int *pblValue) {  \
    VEXA_CHECK_PTR_LOG(pTask, -1);                                                  \
    VEXA_CHECK_PTR_LOG(pblValue, -1);                                               \
    *pblValue = pTask->type == (v) ? 1 : 0;                                         \
    return 0;                                                                       \
  }

// Each table macro calls the given definer once per listed entry, so a field added to the table
// gets its extern "C" accessors from these four lines without further code.
VEXA_SCHED_NUMBER_FIELDS(VEXA_SCHED_DEFINE_NUMBER)
VEXA_SCHED_FLAG_FIELDS(VEXA_SCHED_DEFINE_FLAG)
VEXA_SCHED_TEXT_FIELDS(VEXA_SCHED_DEFINE_TEXT)
VEXA_SCHED_TYPE_VALUES(VEXA_SCHED_DEFINE_TYPE)

extern "C" int VEXASchedTaskGetNextTriggerTime(const VEXA_SCHED_TASK *pTask, char *szBuf,
                                               int cbBuf) {
  // Written out by hand with the same checks and copy as a generated text getter. The field it
  // reads is filled by next_trigger_at.
  VEXA_CHECK_PTR_LOG(pTask, -1);
  VEXA_CHECK_PTR_LOG(szBuf, -1);
  VEXA_CHECK_LOG(0 < cbBuf, cbBuf, -1);
  copy_cut(szBuf, static_cast<std::size_t>(cbBuf), vexa::field(pTask->nextTriggerTime));
  return 0;
}

// State treated as a flag: exactly 1 enables and any other value disables, so this also turns a
// NotExisted task into a disabled one.
extern "C" int VEXASchedTaskSetEnabled(PVEXA_SCHED_TASK pTask, int blEnabled) {
  VEXA_CHECK_PTR_LOG(pTask, -1);
  pTask->state = blEnabled == 1 ? VEXA_SCHED_STATE_ENABLED : VEXA_SCHED_STATE_DISABLED;
  return 0;
}

// Only the enabled state gives 1; disabled and NotExisted both give 0.
extern "C" int VEXASchedTaskIsEnabled(const VEXA_SCHED_TASK *pTask, int *pblValue) {
  VEXA_CHECK_PTR_LOG(pTask, -1);
  VEXA_CHECK_PTR_LOG(pblValue, -1);
  *pblValue = pTask->state == VEXA_SCHED_STATE_ENABLED ? 1 : 0;
  return 0;
}

// A record counts as new while its id equals VEXA_SCHED_TASK_NEW_ID; VEXASchedTaskLoad fills such
// an id with backend defaults instead of looking it up.
extern "C" int VEXASchedTaskIsNew(const VEXA_SCHED_TASK *pTask, int *pblValue) {
  VEXA_CHECK_PTR_LOG(pTask, -1);
  VEXA_CHECK_PTR_LOG(pblValue, -1);
  *pblValue = pTask->id == VEXA_SCHED_TASK_NEW_ID ? 1 : 0;
  return 0;
}
