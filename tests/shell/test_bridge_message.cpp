/*
 * Feeds message texts and the expected key to shell::read_bridge_message and checks both of its
 * outcomes. A refused message must yield an error whose text matches exactly, while an accepted
 * one must yield the command name and an arguments object. The nesting helper builds inputs on
 * either side of the depth limit, counting the two objects that wrap them.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/bridge_message.h"

namespace {

constexpr const char* kKey = "3f9c2a7d41b8e6050c1d9e8f7a6b5c4d";

// Opens depth arrays inside one another and closes them again, so nested(3) is [[[]]].
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(BridgeMessage, RefusesEachBrokenMessageWithItsText) {
  struct Case {
    // An owning string, because the nesting case is concatenated at run time. Its 256 arrays sit
    // inside the message object and the args object, 258 levels in total.
    std::string text;
    const char* error;
  } cases[] = {
      {"", "bridge: invalid message"},
      {"[1]", "bridge: invalid message"},
      {"{\"key\":\"3f9c2a7d41b8e6050c1d9e8f7a6b5c4d\",\"cmd\":\"x\"} x", "bridge: invalid message"},
      // A key of the right length that differs in its last byte.
      {"{\"key\":\"3f9c2a7d41b8e6050c1d9e8f7a6b5c4e\",\"cmd\":\"x\"}", "bridge: invalid key"},
      {"{\"key\":\"3f9c2a7d41b8e6050c1d9e8f7a6b5c4\",\"cmd\":\"x\"}", "bridge: invalid key"},
      {"{\"cmd\":\"x\"}", "bridge: invalid key"},
      {"{\"key\":7,\"cmd\":\"x\"}", "bridge: invalid key"},
      {"{\"key\":\"3f9c2a7d41b8e6050c1d9e8f7a6b5c4d\"}", "bridge: the command name must be a string"},
      {"{\"key\":\"3f9c2a7d41b8e6050c1d9e8f7a6b5c4d\",\"cmd\":[\"x\"]}", "bridge: the command name must be a string"},
      {"{\"key\":\"3f9c2a7d41b8e6050c1d9e8f7a6b5c4d\",\"cmd\":\"speak\",\"args\":[1]}",
       "bridge: the arguments of speak must be an object"},
      {"{\"key\":\"3f9c2a7d41b8e6050c1d9e8f7a6b5c4d\",\"cmd\":\"x\",\"args\":{\"a\":" + nested(256) + "}}",
       "bridge: message nested too deeply"},
  };
  for (const auto& c : cases) {
    auto message = shell::read_bridge_message(c.text, kKey);
    ASSERT_FALSE(message) << c.text;
    EXPECT_EQ(message.error(), c.error) << c.text;
  }
}

TEST(BridgeMessage, GivesTheCommandAndItsArguments) {
  // The 254 arrays plus the two objects around them make 256 levels, which must still be accepted.
  auto message = shell::read_bridge_message(
      "{\"key\":\"3f9c2a7d41b8e6050c1d9e8f7a6b5c4d\",\"cmd\":\"plugin:window|title\",\"args\":{\"a\":" + nested(254) +
          "}}",
      kKey);
  ASSERT_TRUE(message) << message.error();
  EXPECT_EQ(message->command, "plugin:window|title");
  EXPECT_TRUE(message->args.contains("a"));

  // The key may follow the command, and absent args must read as an empty object, not as null.
  auto bare = shell::read_bridge_message("{\"cmd\":\"x\",\"key\":\"3f9c2a7d41b8e6050c1d9e8f7a6b5c4d\"}", kKey);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->args, shell::Json::object());
}

}  // namespace
