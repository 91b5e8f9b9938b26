// A keyring that reads and writes but refuses to delete (run under
// run_with_refusing_keyring.sh delete): the refusal must reach the caller.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <fstream>

#include "shared_signin/keyring.h"
#include "shared_signin/signout.h"
#include "tls_server.h"

using namespace shared_signin;
using namespace std::chrono_literals;

namespace {

const std::string kToken = "refresh-token-0001";

// Builds a version 1 record by plain concatenation, so user must not contain characters that JSON
// escapes. Different users let a test tell one write from another.
std::string valid_json(const std::string& user = "user-1") {
  return "{\"v\":1,\"user_id\":\"" + user + "\",\"refresh_token\":\"" + kToken + "\",\"updated_at\":1}";
}

// The stored secret, read with libsecret directly (not through the code under
// test); nullopt when no item exists.
std::optional<std::string> stored_secret() {
  // With DONT_MATCH_NAME the lookup compares only the attributes, so the schema name here has no
  // effect on which item is found.
  static const SecretSchema any = {"ignored",
                                   SECRET_SCHEMA_DONT_MATCH_NAME,
                                   {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  GError* error = nullptr;
  gchar* text = secret_password_lookup_sync(&any, nullptr, &error, "service", "ir.zorvi.desktop.signin", "username",
                                            "shared", "target", "default", nullptr);
  // A null result alone means that no item exists; only error tells a failed lookup apart.
  // ADD_FAILURE is used because a fatal assertion cannot return from a function that has a value.
  if (error != nullptr) {
    ADD_FAILURE() << "lookup failed: " << error->message;
    g_error_free(error);
    return std::nullopt;
  }
  if (text == nullptr) return std::nullopt;
  // The copy has to be made before secret_password_free releases the text.
  std::string out(text);
  secret_password_free(text);
  return out;
}

TEST(RefusedDelete, ReadAndWriteWorkButTheDeleteReportsTheRefusal) {
  const auto id = keyring_identity();
  ASSERT_TRUE(write_shared_record(id, valid_json("first")).has_value());
  ASSERT_TRUE(write_shared_record(id, valid_json("second")).has_value());  // the replacing write too
  const auto loaded = load_shared_record(id);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->user_id, "second");

  const auto deleted = delete_shared_record(id);
  ASSERT_FALSE(deleted.has_value());
  EXPECT_FALSE(deleted.error().empty());
  // An empty optional never equals a string, so this also proves that the item still exists, with
  // the content of the second write.
  EXPECT_EQ(stored_secret(), valid_json("second"));
}

// Needs a keyring that holds no item at the start. Both other tests here leave their record
// behind, and with it the delete would meet the refusal.
TEST(RefusedDelete, NoItemStillDeletesFine) {
  // Nothing to delete means no Delete call, so nothing to refuse.
  EXPECT_TRUE(delete_shared_record(keyring_identity()).has_value());
}

TEST(RefusedDelete, SignOutIsNoVaultAndLeavesRecordAndMarker) {
  signin_test::TempDir tmp;
  signin_test::TlsServer server;
  const auto dir = tmp.path() / "store";
  // The second record has another version and no token, so the refusal must give the same result
  // for a record that lacks the usual fields.
  for (const std::string& stored : {valid_json(), std::string("{\"v\":2}")}) {
    std::filesystem::create_directories(dir);
    { std::ofstream(dir / "signed-out-at") << "77\n"; }
    ASSERT_TRUE(write_shared_record(keyring_identity(), stored).has_value());

    auto ctx = make_signin_context(dir, server.base("/r/200/json"), server.client_options(2000ms));
    const auto r = sign_out_everywhere(ctx);
    ASSERT_FALSE(r.has_value()) << stored;
    EXPECT_EQ(r.error().word(), "no-vault") << stored;
    EXPECT_EQ(stored_secret(), stored);
    // Comparing the raw bytes, newline included, also catches a marker rewritten with the same
    // number in another form.
    std::ifstream marker(dir / "signed-out-at");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(marker), {}), "77\n") << stored;
    EXPECT_FALSE(std::filesystem::exists(dir / "device.lock")) << stored;
  }
}

}  // namespace
