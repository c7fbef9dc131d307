#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/thread.h"

namespace platform {

// Messages between processes of the machine over a local (AF_UNIX) stream socket: a
// server listens on a socket file, a sender connects, writes one message and waits until
// the server's handler has run (the sender's call is synchronous, like a sent window
// message).
struct LocalMessage {
  enum class Kind : uint32_t {
    Activate = 1,  // bring the receiver's window to the front; no data
    Data = 2,      // a block of bytes tagged with a code
  };
  Kind kind = Kind::Activate;
  uint32_t code = 0;
  std::string data;

  static constexpr size_t kMaxData = 65536;
};

// The socket file of the endpoint name in a directory: "<directory>/<name>.sock".
std::string localMessagePath(const std::string& directory, std::string_view name);

class LocalMessageServer {
 public:
  // Called on the server's thread, one message at a time.
  using Handler = void (*)(const LocalMessage& message, void* context);

  LocalMessageServer() noexcept = default;
  LocalMessageServer(const LocalMessageServer&) = delete;
  LocalMessageServer& operator=(const LocalMessageServer&) = delete;
  ~LocalMessageServer();

  // Replaces a socket file left at path (the caller owns the endpoint, for example by
  // holding an InstanceLock), listens on it and serves on a thread of its own. False
  // when the path is too long for a socket address or cannot be bound.
  bool start(const std::string& path, Handler handler, void* context) noexcept;

  // Ends the thread and removes the socket file.
  void stop() noexcept;

  bool running() const noexcept { return listenFd_ >= 0; }

 private:
  static void serve(void* self);
  void serveOne(int connection);

  std::string path_;
  Handler handler_ = nullptr;
  void* context_ = nullptr;
  int listenFd_ = -1;
  int stopPipe_[2] = {-1, -1};
  Thread thread_;
};

// Sends a message to the server listening at path and waits at most timeoutMs for its
// handler to finish. False when no server accepts the connection, the data is larger
// than LocalMessage::kMaxData, or no receipt arrives in time.
bool sendLocalMessage(const std::string& path, const LocalMessage& message,
                      uint32_t timeoutMs) noexcept;

}  // namespace platform
