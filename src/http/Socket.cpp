/*
 * Looks a host up on a detached helper thread with a time-out, then tries each address in turn
 * with a non-blocking connect, all within one connect budget, and wraps the first descriptor that
 * connects in a Socket. Sending and reading pair non-blocking calls with poll. Each wait is
 * bounded by the read time-out and by the deadline from SetDeadline, whichever comes first.
 * WaitLimit throws DeadlinePassed once that deadline is reached. Failures leave through
 * ThrowSocketError, with errno codes or the Windows look-up codes.
 */
#include "http/Socket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "http/HttpError.h"
#include "rtl/StrUtils.h"

namespace quenlap::http {

namespace {

struct AddrInfoDeleter {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

// Name look-up failures carry the codes the label system's support staff know from its Windows
// clients (WSAHOST_NOT_FOUND and its kin).
[[noreturn]] void ThrowLookupError(int eai) {
  // EAI_SYSTEM relies on LookUp having put the helper thread's errno back first. EAI_NONAME and
  // EAI_NODATA fall through to the default's "Host not found.".
  switch (eai) {
    case EAI_AGAIN:
      ThrowSocketError(11002, "Non-authoritative host not found.");
    case EAI_SYSTEM:
      ThrowSocketError(errno);
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
    default:
      ThrowSocketError(11001, "Host not found.");
  }
}

int WaitFor(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int n = poll(&p, 1, static_cast<int>(timeout.count()));
    // A signal restarts the wait. Any other result, 0 for a time-out included, goes back to the
    // caller.
    if (n >= 0 || errno != EINTR) return n;
  }
}

// The connected socket, or the error that stopped it.
rtl::UniqueFd ConnectOne(const SocketAddress& address, std::chrono::milliseconds timeout,
                         int& error) {
  // SOCK_NONBLOCK makes connect return EINPROGRESS at once, so poll can bound the wait by
  // `timeout`.
  rtl::UniqueFd fd(socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) {
    error = errno;  // a desk without IPv6 refuses its sockets: the next address may do
    return {};
  }
  error = 0;
  if (connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0 &&
      errno != EINPROGRESS) {
    error = errno;
    return {};
  }
  const int ready = WaitFor(fd.get(), POLLOUT, timeout);
  if (ready == 0) {
    error = ETIMEDOUT;
  } else if (ready < 0) {
    error = errno;
  } else {
    // Once the socket is writable, SO_ERROR holds the connect's outcome: 0 means connected.
    socklen_t length = sizeof error;
    getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
  }
  if (error != 0) return {};
  return fd;
}

}  // namespace

std::vector<SocketAddress> LookUp(const std::string& host, std::uint16_t port,
                                  std::chrono::milliseconds timeout, const LookupFunction& lookup) {
  // Shared with the helper thread, which may outlive this call.
  struct Lookup {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int eai = 0;
    int error = 0;  // errno, for EAI_SYSTEM
    std::vector<SocketAddress> addresses;
  };
  const auto state = std::make_shared<Lookup>();
  // Everything the thread uses is captured by value or through the shared state, so it can keep
  // running after LookUp has thrown on its time-out and returned.
  std::thread([state, host, port, lookup] {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int eai = lookup(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    // errno is per thread and only means something for EAI_SYSTEM, so it is taken before anything
    // else can change it.
    const int error = errno;
    const std::unique_ptr<addrinfo, AddrInfoDeleter> owned(found);
    std::vector<SocketAddress> addresses;
    for (const addrinfo* a = owned.get(); eai == 0 && a; a = a->ai_next) {
      if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) &&
          a->ai_addrlen <= sizeof(sockaddr_storage)) {
        SocketAddress& address = addresses.emplace_back();
        std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
        address.length = a->ai_addrlen;
      }
    }
    const std::lock_guard lock(state->mutex);
    state->finished = true;
    state->eai = eai;
    state->error = error;
    state->addresses = std::move(addresses);
    state->done.notify_all();
  }).detach();

  std::unique_lock lock(state->mutex);
  // The predicate covers spurious wake-ups. On a time-out the detached thread keeps `state` alive
  // until it ends.
  if (!state->done.wait_for(lock, timeout, [&] { return state->finished; })) {
    ThrowSocketError(11002,
                     "The host name lookup took longer than " + rtl::DurationText(timeout) + ".");
  }
  if (state->eai != 0) {
    errno = state->error;
    ThrowLookupError(state->eai);
  }
  return std::move(state->addresses);
}

Socket Socket::Connect(const std::string& host, std::uint16_t port,
                       std::chrono::milliseconds lookupTimeout,
                       std::chrono::milliseconds connectTimeout,
                       std::chrono::milliseconds readTimeout, const LookupFunction& lookup) {
  // This error is thrown when the look-up yields no usable address.
  int lastError = EHOSTUNREACH;
  const auto deadline = std::chrono::steady_clock::now() + connectTimeout;
  for (const SocketAddress& address : LookUp(host, port, lookupTimeout, lookup)) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of not at all. Each address gets only what
    // earlier ones left: if the first uses all 30000 ms, the next pass stops with ETIMEDOUT.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= std::chrono::milliseconds(0)) {
      lastError = ETIMEDOUT;
      break;
    }
    rtl::UniqueFd fd = ConnectOne(address, left, lastError);
    if (fd) return Socket(std::move(fd), readTimeout);
  }
  ThrowSocketError(lastError);
}

std::chrono::milliseconds Socket::WaitLimit(std::chrono::milliseconds timeout) const {
  const auto now = std::chrono::steady_clock::now();
  // Example: with readTimeout 60000 ms and the deadline 5000 ms away, the wait is 5000 ms.
  if (now >= deadline_) throw DeadlinePassed();
  if (deadline_ - now >= timeout) return timeout;
  return std::chrono::ceil<std::chrono::milliseconds>(deadline_ - now);
}

void Socket::SendAll(std::string_view bytes) {
  while (!bytes.empty()) {
    WaitLimit(readTimeout_);  // a peer that takes a byte at a time has a deadline too
    const ssize_t n = send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        const auto limit = WaitLimit(readTimeout_);
        // A poll time-out on a limit shorter than readTimeout_ means the deadline cut the wait, so
        // the loop goes round and WaitLimit throws DeadlinePassed instead.
        if (WaitFor(fd_.get(), POLLOUT, limit) == 0 && limit == readTimeout_) {
          ThrowSocketError(ETIMEDOUT);
        }
        continue;
      }
      ThrowSocketError(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::size_t Socket::Read(char* buffer, std::size_t size) {
  for (;;) {
    WaitLimit(readTimeout_);  // a byte now and then must not hold the job forever
    const ssize_t n = recv(fd_.get(), buffer, size, 0);
    // 0 is the peer's close; the caller judges whether the answer was complete.
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) ThrowSocketError(errno);
    const auto limit = WaitLimit(readTimeout_);
    const int ready = WaitFor(fd_.get(), POLLIN, limit);
    // As in SendAll, a wait cut short by the deadline loops so that WaitLimit throws
    // DeadlinePassed.
    if (ready == 0 && limit == readTimeout_) throw HttpError("Read timed out.");
    if (ready < 0) ThrowSocketError(errno);
  }
}

bool Socket::Idle() const {
  // A zero-time poll: anything readable, whether bytes, a close or a reset, makes the socket not
  // idle, and so does a poll error.
  return WaitFor(fd_.get(), POLLIN, std::chrono::milliseconds(0)) == 0;
}

}  // namespace quenlap::http
