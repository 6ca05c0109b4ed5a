// Capture of the syslog lines sent to the root's /dev/log.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sandbox/sandbox_impl.h"

namespace vtest {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "Mmm dd hh:mm:ss " as written by syslog(3).
bool is_timestamp(std::string_view s) {
  // Matches the "Mmm dd hh:mm:ss " shape by its fixed separator offsets 3, 6, 9, 12 and 15. Only
  // s[7] and s[14] are checked as digits, because the day is padded with a space ("Jan  2"), so
  // s[4] may be blank.
  return s.size() >= 16 && s[3] == ' ' && s[6] == ' ' && s[9] == ':' && s[12] == ':' &&
         s[15] == ' ' && is_digit(s[7]) && is_digit(s[14]);
}

}  // namespace

// Example: "<13>Jan  2 03:04:05 cron[42]: hi\n" gives priority 13 & 7 = 5, tag "cron" and text
// "hi". Each part that is absent or malformed is left in the text, and its field keeps its
// default.
SyslogLine parse_syslog_datagram(std::string_view d) {
  SyslogLine line;
  while (!d.empty() && d.back() == '\0') d.remove_suffix(1);
  if (d.size() > 2 && d.front() == '<') {
    size_t close = d.find('>');
    // close > 1 demands at least one digit. A non-digit anywhere between the brackets leaves the
    // whole "<...>" prefix in the text.
    if (close != std::string_view::npos && close > 1) {
      int pri = 0;
      bool ok = true;
      for (size_t i = 1; i < close; ++i) {
        if (!is_digit(d[i])) ok = false;
        else pri = pri * 10 + (d[i] - '0');
      }
      if (ok) {
        // Only the severity, the low three bits, is kept; the facility is dropped.
        line.priority = pri & 7;
        d.remove_prefix(close + 1);
      }
    }
  }
  if (is_timestamp(d)) d.remove_prefix(16);
  size_t colon = d.find(": ");
  // A tag is taken only when no space comes before the first ": ", so a message like "disk full:
  // x" stays whole.
  if (colon != std::string_view::npos && d.substr(0, colon).find(' ') == std::string_view::npos) {
    std::string_view tag = d.substr(0, colon);
    // A "name[pid]" tag keeps only the name.
    if (!tag.empty() && tag.back() == ']') {
      size_t open = tag.rfind('[');
      if (open != std::string_view::npos) tag = tag.substr(0, open);
    }
    line.tag = std::string(tag);
    d.remove_prefix(colon + 2);
  }
  if (!d.empty() && d.back() == '\n') d.remove_suffix(1);
  line.text = std::string(d);
  return line;
}

void Sandbox::Impl::start_syslog() {
  log_sock = Fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!log_sock) fail_errno("socket");
  // Asks for 4 MiB (4 << 20 bytes). SO_RCVBUFFORCE needs privilege, and its failure is ignored,
  // leaving the default size.
  int rcvbuf = 4 << 20;
  (void)::setsockopt(log_sock.get(), SOL_SOCKET, SO_RCVBUFFORCE, &rcvbuf, sizeof rcvbuf);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = host_dir + "/dev/log";
  // sun_path must also hold the terminating NUL, hence >= rather than >.
  if (path.size() >= sizeof addr.sun_path) fail("socket path too long: " + path);
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (::bind(log_sock.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
    fail_errno("bind " + path);
  (void)::chmod(path.c_str(), 0666);

  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) fail_errno("pipe");
  stop_pipe_r = Fd(p[0]);
  stop_pipe_w = Fd(p[1]);
  // The kernel queues only a few datagrams per receiver and a full queue
  // blocks the sender, so a thread keeps the queue empty at all times.
  reader = std::thread([this] {
    for (;;) {
      pollfd fds[2] = {{log_sock.get(), POLLIN, 0}, {stop_pipe_r.get(), POLLIN, 0}};
      int n = ::poll(fds, 2, -1);
      if (n < 0 && errno == EINTR) continue;
      // A byte on the stop pipe, or a poll error, ends the thread.
      if (n < 0 || (fds[1].revents != 0)) return;
      // Datagrams are parsed under log_mu, so lines never changes while syslog() or clear_syslog()
      // copies or clears it.
      std::lock_guard lock(log_mu);
      drain_locked();
    }
  });
}

// The caller must hold log_mu. Datagrams are received without blocking until the queue is empty or
// recv fails, one SyslogLine each. A datagram longer than 64 KiB is cut.
void Sandbox::Impl::drain_locked() {
  static thread_local char buf[65536];
  for (;;) {
    ssize_t n = ::recv(log_sock.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    lines.push_back(parse_syslog_datagram(std::string_view(buf, static_cast<size_t>(n))));
  }
}

void Sandbox::Impl::stop_syslog() {
  if (reader.joinable()) {
    char c = 1;
    (void)!::write(stop_pipe_w.get(), &c, 1);
    reader.join();
  }
}

std::vector<SyslogLine> Sandbox::syslog() {
  std::lock_guard lock(impl_->log_mu);
  // Draining first includes datagrams the reader thread has not yet woken for.
  if (impl_->log_sock) impl_->drain_locked();
  return impl_->lines;
}

void Sandbox::clear_syslog() {
  std::lock_guard lock(impl_->log_mu);
  // Draining before clearing drops queued lines too, so they do not show up later.
  if (impl_->log_sock) impl_->drain_locked();
  impl_->lines.clear();
}

}  // namespace vtest
