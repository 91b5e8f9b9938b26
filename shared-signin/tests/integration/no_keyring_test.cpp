// The keyring and sign-out everywhere with no Secret Service on the session bus (run under
// run_without_keyring.sh).
#include <gtest/gtest.h>

#include <fstream>

#include "shared_signin/keyring.h"
#include "shared_signin/signout.h"
#include "tls_server.h"

using namespace shared_signin;
using namespace std::chrono_literals;

TEST(NoKeyring, EveryOperationGivesTheStoreError) {
  const auto id = keyring_identity();
  const auto entry = open_keyring_entry(id);
  // libsecret may connect lazily; then the first call carries the error.
  const auto loaded = load_shared_record(id);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_FALSE(loaded.error().empty());
  const auto written = write_shared_record(id, "{}");
  ASSERT_FALSE(written.has_value());
  EXPECT_FALSE(written.error().empty());
  const auto deleted = delete_shared_record(id);
  ASSERT_FALSE(deleted.has_value());
  EXPECT_FALSE(deleted.error().empty());
  (void)entry;
}

TEST(NoKeyring, SignOutIsNoVaultAndReleasesTheLock) {
  signin_test::TempDir tmp;
  signin_test::TlsServer server;
  const auto dir = tmp.path() / "store";
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "signed-out-at") << "5\n"; }
  auto ctx = make_signin_context(dir, server.base("/r/200/json"), server.client_options());
  const auto r = sign_out_everywhere(ctx);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().word(), "no-vault");
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(read_signed_out_at(dir), 5);  // marker untouched
}
