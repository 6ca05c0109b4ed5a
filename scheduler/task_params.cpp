// The parameter table of the task record and the two conversions it drives:
// store section -> task and task -> key-value hash.
#include "scheduler/internal/task_params.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/internal/diag.h"
#include "corelib/internal/vexa_crypt.h"
#include "corelib/internal/fixed_text.h"

namespace vexa::sched {
namespace {

// Each row records the hash key, whether it is read, whether it is required, the text default used
// when the key is absent, the conversion, and the member's offset and size. This lets one loop
// handle every field.
#define ROW(key, read, req, def, conv, member) \
  Param { key, read, req, def, Conv::conv, offsetof(VEXA_SCHED_TASK, member), sizeof(VEXA_SCHED_TASK::member) }

// Rows are read and written in this order, and a row's index is what the failure log reports.
// backend and next trigger time have read false, so a loaded task keeps the values set before the
// read, and task_to_hash never writes them.
constexpr Param kParams[] = {
    ROW("id", true, true, "-1", kSignedLong, id),
    ROW("backend", false, false, "-1", kSignedLong, backend),
    ROW("can edit owner", true, false, "1", kSignedInt, canEditOwner),
    ROW("can edit name", true, false, "1", kSignedInt, canEditName),
    ROW("listable", true, false, "1", kSignedInt, listable),
    ROW("can run from ui", true, false, "1", kSignedInt, canRunFromUi),
    ROW("can delete from ui", true, false, "1", kSignedInt, canDeleteFromUi),
    ROW("can edit from ui", true, false, "1", kSignedInt, canEditFromUi),
    ROW("can run app same time", true, false, "1", kSignedInt, canRunAppSameTime),
    ROW("can run task same time", true, false, "0", kSignedInt, canRunTaskSameTime),
    ROW("simple edit form", true, false, "0", kSignedInt, simpleEditForm),
    ROW("owner", true, false, "0", kUnsignedStrict, owner),
    ROW("start year", true, false, "2012", kUnsignedStrict, startYear),
    ROW("start month", true, false, "1", kUnsignedStrict, startMonth),
    ROW("start day", true, false, "1", kUnsignedStrict, startDay),
    ROW("run hour", true, true, "0", kUnsignedStrict, runHour),
    ROW("run min", true, true, "0", kUnsignedStrict, runMin),
    ROW("repeat hour", true, false, "0", kUnsignedStrict, repeatHour),
    ROW("last work hour", true, false, "0", kUnsignedStrict, lastWorkHour),
    ROW("name", true, true, "", kText, name),
    ROW("edit form", true, false, "", kText, editForm),
    ROW("edit dialog", true, false, "VEXA.KRT.TaskScheduler.EditDialog", kText, editDialog),
    ROW("app", true, true, "", kText, app),
    ROW("app name", true, true, "", kText, appName),
    ROW("app args", true, false, "", kText, appArgs),
    ROW("action", true, true, "", kText, action),
    ROW("week", true, false, "1111111", kText, week),
    ROW("cmd", true, true, "", kText, cmd),
    ROW("next trigger time", false, false, "", kText, nextTriggerTime),
    ROW("state", true, true, "enabled", kState, state),
    ROW("type", true, true, "daily", kType, type),
};
#undef ROW

// A name's position in its list is the int stored in the field: from_text stores the index, and
// to_text looks the index up.
constexpr const char *kStateNames[] = {"disabled", "enabled", "NotExisted"};
constexpr const char *kTypeNames[] = {"once", "daily", "weekly", "monthly", "yearly"};

// Called only for kState and kType; anything other than kState gets the type names.
std::span<const char *const> names_of(Conv c) {
  if (c == Conv::kState) return kStateNames;
  return kTypeNames;
}

// Access by byte offset, so T must match what the row's conversion implies: long for kSignedLong,
// int for kSignedInt, kState and kType, unsigned long for kUnsignedStrict, and char for kText.
template <typename T> T &field(VEXA_SCHED_TASK &task, const Param &p) {
  return *reinterpret_cast<T *>(reinterpret_cast<char *>(&task) + p.offset);
}
template <typename T> const T &field(const VEXA_SCHED_TASK &task, const Param &p) {
  return *reinterpret_cast<const T *>(reinterpret_cast<const char *>(&task) + p.offset);
}

// Converts one value into the row's field. False (ERR_BAD_FORMAT) only for a
// strict number with anything but digits.
bool from_text(const Param &p, std::string_view value, VEXA_SCHED_TASK &task) {
  switch (p.conv) {
    case Conv::kSignedLong:
    case Conv::kSignedInt: {
      std::string s(value);
      // There is no end check and no errno test: "12abc" reads as 12, "abc" or an empty value
      // reads as 0, and an int field takes the long cast down.
      long v = std::strtol(s.c_str(), nullptr, 10);
      if (p.conv == Conv::kSignedLong) field<long>(task, p) = v;
      else field<int>(task, p) = static_cast<int>(v);
      return true;
    }
    case Conv::kUnsignedStrict: {
      std::string s(value);
      char *end = nullptr;
      errno = 0;
      unsigned long v = std::strtoul(s.c_str(), &end, 10);
      // An empty value, trailing characters or an out-of-range number fails. strtoul still accepts
      // leading whitespace and a sign.
      if (s.empty() || *end != '\0' || errno == ERANGE) {
        VEXA_ERR(ERR_BAD_FORMAT);
        return false;
      }
      field<unsigned long>(task, p) = v;
      return true;
    }
    case Conv::kText:
      copy_cut(&field<char>(task, p), p.size, value);
      return true;
    case Conv::kState:
    case Conv::kType: {
      auto names = names_of(p.conv);
      // Each match stores its index; the names are distinct, so at most one matches.
      for (std::size_t i = 0; i < names.size(); ++i)
        if (value == names[i]) field<int>(task, p) = static_cast<int>(i);
      return true;  // an unknown name leaves the field as it was
    }
  }
  return true;
}

// The row's field as stored text; false for a value without a name.
bool to_text(const Param &p, const VEXA_SCHED_TASK &task, std::string &out) {
  // 32 bytes hold any long or unsigned long written in decimal.
  char buf[32];
  switch (p.conv) {
    case Conv::kSignedLong:
      std::snprintf(buf, sizeof buf, "%ld", field<long>(task, p));
      out = buf;
      return true;
    case Conv::kSignedInt:
      std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(field<int>(task, p)));
      out = buf;
      return true;
    case Conv::kUnsignedStrict:
      std::snprintf(buf, sizeof buf, "%lu", field<unsigned long>(task, p));
      out = buf;
      return true;
    case Conv::kText: {
      const char *t = &field<char>(task, p);
      // strnlen bounds the read by the member size, so a field with no terminator inside its array
      // is still read only within the array.
      out.assign(t, ::strnlen(t, p.size));
      return true;
    }
    case Conv::kState:
    case Conv::kType: {
      auto names = names_of(p.conv);
      int v = field<int>(task, p);
      // An out-of-range state or type gives false, which task_to_hash treats as skipping the key,
      // not as an error.
      if (v < 0 || static_cast<std::size_t>(v) >= names.size()) return false;
      out = names[static_cast<std::size_t>(v)];
      return true;
    }
  }
  return false;
}

bool decode_cmd(VEXA_SCHED_TASK &task) {
  // On entry the member holds Base64 text, which is decoded from a copy back into the member. cap
  // starts one below the array size so the terminator fits, and on return it holds the decoded
  // length.
  std::string encoded(vexa::field(task.cmd));
  std::size_t cap = sizeof task.cmd - 1;
  if (!VEXAEncodingBase64Decode(encoded.data(), encoded.size(), task.cmd, &cap)) {
    VEXA_ERR(ERR_BAD_FORMAT);
    VEXA_LOG_STATE("Base64 decoding failed. [%s] ", encoded.c_str());
    // On failure the member gets the encoded text back and false is returned.
    copy_cut(task.cmd, encoded);
    return false;
  }
  task.cmd[cap] = '\0';
  return true;
}

// Reads rows in table order. An absent optional key takes the row default, and an absent required
// key fails with ERR_NOT_FOUND. cmd is decoded last, so its stored value must be Base64.
template <typename Lookup> bool task_from(Lookup &&lookup, VEXA_SCHED_TASK &task) {
  int i = 0;
  for (const Param &p : kParams) {
    if (p.read) {
      std::optional<std::string_view> v = lookup(p.key);
      if (!v) {
        if (p.required) {
          VEXA_ERR(ERR_NOT_FOUND);
          VEXA_LOG_STATE("Get hash value failed. key:[%s]. ", p.key);
          return false;
        }
        v = std::string_view(p.def);
      }
      if (!from_text(p, *v, task)) {
        VEXA_LOG("parm_table[%d].fnFromHashStr failed.", i);
        return false;
      }
    }
    // i counts every row, read or not, so it stays equal to the table index.
    ++i;
  }
  return decode_cmd(task);
}

}  // namespace

std::span<const Param> params() { return kParams; }

bool task_from_pairs(const SectionPairs &pairs, VEXA_SCHED_TASK &task) {
  return task_from([&](std::string_view key) { return pairs.find(key); }, task);
}

// A null from VLIBCSzHashGetValue counts as an absent key, so the row default or the required-key
// failure applies.
bool task_from_hash(const VLIBSZHASH *pHash, VEXA_SCHED_TASK &task) {
  return task_from(
      [&](const char *key) -> std::optional<std::string_view> {
        const char *v = VLIBCSzHashGetValue(pHash, key);
        if (!v) return std::nullopt;
        return std::string_view(v);
      },
      task);
}

// Each read row is written as text with line feeds turned into spaces. The cmd row goes through
// that loop too, then is set again under the same key in its Base64 form.
bool task_to_hash(const VEXA_SCHED_TASK &task, PVLIBSZHASH *ppHash) {
  std::string value;
  for (const Param &p : kParams) {
    if (p.read && to_text(p, task, value)) {
      for (char &c : value)
        if (c == '\n') c = ' ';
      if (VLIBCSzHashSetValue(ppHash, p.key, value.c_str()) < 0) {
        VEXA_LOG_STATE("Set hash value failed. key:[%s], val:[%s]. ", p.key, value.c_str());
        return false;
      }
    }
  }
  // The command keeps its line feeds: it is stored Base64-encoded.
  std::string_view cmd = vexa::field(task.cmd);
  // Room for the encoded length plus one byte; the string is then cut back to the encoded length.
  std::string encoded(crypt::base64_length(cmd.size()) + 1, '\0');
  crypt::base64_encode(reinterpret_cast<const unsigned char *>(cmd.data()), cmd.size(),
                       encoded.data());
  encoded.resize(crypt::base64_length(cmd.size()));
  if (VLIBCSzHashSetValue(ppHash, "cmd", encoded.c_str()) < 0) {
    VEXA_LOG_STATE("set hash failed. key:[cmd], val:[%s] ", encoded.c_str());
    return false;
  }
  return true;
}

}  // namespace vexa::sched
