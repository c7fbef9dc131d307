/*
 * Runs a LocalMessageServer on a path in a fresh temporary directory and sends it messages made of
 * a kind, a numeric code and raw bytes. The server hands each message to a callback with a context
 * pointer. Here, record appends it to a Received list under that list's mutex, and the tests read
 * the list after the sends return.
 */
#include "platform/local_message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
namespace {

struct Received {
  std::mutex mutex;
  std::vector<LocalMessage> messages;
};

// The mutex guards the list between the server's callback and the test body, which locks it too
// before reading.
void record(const LocalMessage& message, void* context) {
  auto* received = static_cast<Received*>(context);
  std::lock_guard<std::mutex> lock(received->mutex);
  received->messages.push_back(message);
}

class LocalMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/local_message_test.XXXXXX";
    // Each test gets its own directory, so no socket path is shared between tests.
    path_ = localMessagePath(mkdtemp(pattern), "Zarn_NativeUI");
  }
  std::string path_;
  Received received_;
};

TEST_F(LocalMessageTest, DeliversKindCodeAndBytesBeforeTheSendReturns) {
  LocalMessageServer server;
  ASSERT_TRUE(server.start(path_, record, &received_));
  // The length 17 keeps the embedded NUL and the 'c' after it, which checks that data is delivered
  // byte for byte.
  std::string bytes("http://host/a b\0c", 17);
  EXPECT_TRUE(sendLocalMessage(path_, {LocalMessage::Kind::Activate, 0, ""}, 5000));
  EXPECT_TRUE(sendLocalMessage(path_, {LocalMessage::Kind::Data, 0x8002, bytes}, 5000));
  std::lock_guard<std::mutex> lock(received_.mutex);
  ASSERT_EQ(received_.messages.size(), 2u);
  EXPECT_EQ(received_.messages[0].kind, LocalMessage::Kind::Activate);
  EXPECT_EQ(received_.messages[1].kind, LocalMessage::Kind::Data);
  EXPECT_EQ(received_.messages[1].code, 0x8002u);
  EXPECT_EQ(received_.messages[1].data, bytes);
}

TEST_F(LocalMessageTest, SendFailsWithoutAServerOrWithTooMuchData) {
  EXPECT_FALSE(sendLocalMessage(path_, {LocalMessage::Kind::Activate, 0, ""}, 500));
  { std::ofstream stale(path_); }  // a plain file where the socket would be
  // A plain file at the path does not count as a listening server.
  EXPECT_FALSE(sendLocalMessage(path_, {LocalMessage::Kind::Activate, 0, ""}, 500));

  LocalMessageServer server;
  ASSERT_TRUE(server.start(path_, record, &received_));  // replaces the stale file
  std::string tooLarge(LocalMessage::kMaxData + 1, 'x');
  // One byte over kMaxData is refused, and nothing of it arrives: only "ok" ends up in the list.
  EXPECT_FALSE(sendLocalMessage(path_, {LocalMessage::Kind::Data, 1, tooLarge}, 500));
  EXPECT_TRUE(sendLocalMessage(path_, {LocalMessage::Kind::Data, 1, "ok"}, 5000));
  server.stop();
  // After stop, the path no longer accepts sends.
  EXPECT_FALSE(sendLocalMessage(path_, {LocalMessage::Kind::Data, 1, "late"}, 500));
  std::lock_guard<std::mutex> lock(received_.mutex);
  ASSERT_EQ(received_.messages.size(), 1u);
  EXPECT_EQ(received_.messages[0].data, "ok");
}

TEST_F(LocalMessageTest, PathTooLongForASocketIsRefused) {
  // The 200-character component makes the path longer than a socket address can hold, so both
  // start and send refuse it.
  std::string longPath = "/tmp/" + std::string(200, 'd') + "/x.sock";
  LocalMessageServer server;
  EXPECT_FALSE(server.start(longPath, record, &received_));
  EXPECT_FALSE(sendLocalMessage(longPath, {LocalMessage::Kind::Activate, 0, ""}, 100));
}

}  // namespace
}  // namespace platform
