/*
 * Frames each message as a 12-byte header followed by its data, and the sender waits for a
 * one-byte receipt that the server writes only after its handler returns. The server's thread
 * polls its listening socket together with the read end of a stop pipe, takes one connection at a
 * time and reads it under a two-second deadline. stop() wakes that thread through the pipe, joins
 * it and closes everything. Reads and writes go through poll with a deadline, so a silent peer
 * cannot hold either side past it.
 */
#include "platform/local_message.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

// A message on the wire: three little-endian words {kind, code, data length}, the data,
// then one receipt byte from the server once its handler has run.
constexpr size_t kHeaderBytes = 12;
constexpr uint8_t kReceipt = 1;
// How long the server waits for the rest of a message once a sender has connected.
constexpr int kServerReadTimeoutMs = 2000;
constexpr size_t kServerStackBytes = 256 * 1024;

void putWord(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// in[3] is widened before the 24-bit shift, because as an int, 0x80 << 24 would overflow.
uint32_t getWord(const uint8_t* in) {
  return in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24;
}

bool socketAddress(const std::string& path, sockaddr_un& address) {
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // The path must be shorter than sun_path so that a zero from the memset stays behind it as the
  // terminator.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  memcpy(address.sun_path, path.data(), path.size());
  return true;
}

int remainingMs(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  // Past the deadline poll gets 0 and returns at once; a far deadline is capped to INT_MAX.
  if (left.count() < 0) return 0;
  return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

// Waits for fd to become readable or writable (events) before the deadline.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    int result = poll(&entry, 1, remainingMs(deadline));
    if (result > 0) return true;
    // A result of 0 is a time-out; an interrupted poll is retried with the remaining time
    // recomputed.
    if (result == 0 || errno != EINTR) return false;
  }
}

bool readAll(int fd, void* buffer, size_t length, std::chrono::steady_clock::time_point deadline) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    if (!waitFor(fd, POLLIN, deadline)) return false;
    ssize_t got = recv(fd, out, length, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

bool writeAll(int fd, const void* buffer, size_t length,
              std::chrono::steady_clock::time_point deadline) {
  auto* in = static_cast<const uint8_t*>(buffer);
  while (length > 0) {
    if (!waitFor(fd, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE.
    ssize_t sent = send(fd, in, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    in += sent;
    length -= static_cast<size_t>(sent);
  }
  return true;
}

}  // namespace

std::string localMessagePath(const std::string& directory, std::string_view name) {
  return directory + "/" + std::string(name) + ".sock";
}

LocalMessageServer::~LocalMessageServer() { stop(); }

bool LocalMessageServer::start(const std::string& path, Handler handler, void* context) noexcept {
  if (running()) return false;
  sockaddr_un address;
  if (!socketAddress(path, address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // bind fails while a file exists at the path, so a leftover socket file is removed first.
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 8) != 0 || pipe2(stopPipe_, O_CLOEXEC) != 0) {
    close(fd);
    return false;
  }
  path_ = path;
  handler_ = handler;
  context_ = context;
  listenFd_ = fd;
  // thread_ has not started here, so stop() only closes the descriptors and removes the socket
  // file.
  if (!thread_.start(serve, this, kServerStackBytes)) {
    stop();
    return false;
  }
  return true;
}

void LocalMessageServer::stop() noexcept {
  if (listenFd_ < 0) return;
  if (thread_.started()) {
    uint8_t wake = 1;
    // One byte makes the pipe readable and wakes the poll in serve(); the result of the write is
    // not needed.
    ssize_t ignored = write(stopPipe_[1], &wake, 1);
    (void)ignored;
    thread_.join();
  }
  close(listenFd_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
  listenFd_ = -1;
  stopPipe_[0] = stopPipe_[1] = -1;
  unlink(path_.c_str());
}

void LocalMessageServer::serve(void* raw) {
  auto* self = static_cast<LocalMessageServer*>(raw);
  for (;;) {
    pollfd entries[2] = {{self->stopPipe_[0], POLLIN, 0}, {self->listenFd_, POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // A stop request wins over connections still waiting to be accepted.
    if (entries[0].revents != 0) return;
    if ((entries[1].revents & POLLIN) == 0) continue;
    int connection = accept4(self->listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // Connections are handled one after another, so a sender that stalls holds later ones back
    // until its deadline.
    self->serveOne(connection);
    close(connection);
  }
}

void LocalMessageServer::serveOne(int connection) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kServerReadTimeoutMs);
  uint8_t header[kHeaderBytes];
  // A short, malformed or oversized message is dropped without a receipt, and the sender sees that
  // as failure.
  if (!readAll(connection, header, sizeof header, deadline)) return;
  LocalMessage message;
  uint32_t kind = getWord(header);
  if (kind != static_cast<uint32_t>(LocalMessage::Kind::Activate) &&
      kind != static_cast<uint32_t>(LocalMessage::Kind::Data)) {
    return;
  }
  message.kind = static_cast<LocalMessage::Kind>(kind);
  message.code = getWord(header + 4);
  uint32_t length = getWord(header + 8);
  // The length is checked before resize(), so a header cannot force an allocation beyond kMaxData.
  if (length > LocalMessage::kMaxData) return;
  message.data.resize(length);
  if (!readAll(connection, message.data.data(), length, deadline)) return;
  handler_(message, context_);
  // The receipt goes out only after the handler returns, which is what makes sendLocalMessage
  // synchronous.
  writeAll(connection, &kReceipt, 1, deadline);
}

bool sendLocalMessage(const std::string& path, const LocalMessage& message,
                      uint32_t timeoutMs) noexcept {
  sockaddr_un address;
  if (!socketAddress(path, address) || message.data.size() > LocalMessage::kMaxData) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // One deadline covers writing, the handler's run on the server and the receipt.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  uint8_t header[kHeaderBytes];
  putWord(header, static_cast<uint32_t>(message.kind));
  putWord(header + 4, message.code);
  putWord(header + 8, static_cast<uint32_t>(message.data.size()));
  uint8_t receipt = 0;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            writeAll(fd, header, sizeof header, deadline) &&
            writeAll(fd, message.data.data(), message.data.size(), deadline) &&
            readAll(fd, &receipt, 1, deadline) && receipt == kReceipt;
  close(fd);
  return ok;
}

}  // namespace platform
