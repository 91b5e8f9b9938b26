// The keyring entry against a real gnome-keyring (run under run_with_keyring.sh),
// and sign-out everywhere with it and the local TLS server.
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

// What the Secret Service holds for the record's three search attributes,
// read with libsecret directly (not through the code under test).
struct StoredItem {
  std::string label;
  std::map<std::string, std::string> attributes;
  std::string secret;
};

// Returns one element per matching item, so tests can tell a replaced secret from a second item.
// When the service cannot be reached it records a test failure and returns an empty list.
std::vector<StoredItem> stored_items() {
  GError* error = nullptr;
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (service == nullptr) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return {};
  }
  // Created without free functions: keys and values are string literals, and releasing the table
  // leaves them alone.
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, (gpointer) "service", (gpointer) "ir.zorvi.desktop.signin");
  g_hash_table_insert(attrs, (gpointer) "username", (gpointer) "shared");
  g_hash_table_insert(attrs, (gpointer) "target", (gpointer) "default");
  // Without SECRET_SEARCH_ALL at most one match would come back and the item counts would prove
  // nothing. Without SECRET_SEARCH_LOAD_SECRETS the items would arrive without their secrets.
  GList* items = secret_service_search_sync(
      service, nullptr, attrs,
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      &error);
  g_hash_table_unref(attrs);
  std::vector<StoredItem> out;
  for (GList* l = items; l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    StoredItem s;
    // The label is a copy to be freed, while the attribute table and the secret below are
    // references to be released.
    gchar* label = secret_item_get_label(item);
    s.label = label;
    g_free(label);
    GHashTable* a = secret_item_get_attributes(item);
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, a);
    while (g_hash_table_iter_next(&it, &k, &v)) s.attributes[static_cast<char*>(k)] = static_cast<char*>(v);
    g_hash_table_unref(a);
    // Null when the item has no loaded secret, for instance because it stayed locked; the copy
    // then keeps an empty string.
    if (SecretValue* value = secret_item_get_secret(item)) {
      gsize n = 0;
      const gchar* bytes = secret_value_get(value, &n);
      // Copied by length, so a zero byte inside the secret would not cut it short.
      s.secret.assign(bytes, n);
      secret_value_unref(value);
    }
    out.push_back(std::move(s));
  }
  // Frees the list and releases each item in it; the strings in the result are copies and stay
  // valid.
  g_list_free_full(items, g_object_unref);
  if (error) g_error_free(error);
  g_object_unref(service);
  return out;
}

// Stores an item the way another client of the family might: its own schema
// name (so an xdg:schema attribute), another "application" value.
void store_as_other_client(const std::string& secret, const char* application) {
  // The attribute list ends at the entry with a null name.
  static const SecretSchema other = {
      "org.example.OtherClient", SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  GError* error = nullptr;
  // The attributes are name and value pairs closed by a null pointer; without it the call would
  // read past its arguments. An item with the same attributes is replaced, so a different
  // application value is what makes a second item.
  const gboolean ok = secret_password_store_sync(&other, SECRET_COLLECTION_DEFAULT, "other client", secret.c_str(),
                                                 nullptr, &error, "service", "ir.zorvi.desktop.signin", "username",
                                                 "shared", "target", "default", "application", application, nullptr);
  if (!ok) {
    ADD_FAILURE() << (error ? error->message : "store failed");
    if (error) g_error_free(error);
  }
}

// The result of new_shared_record is dereferenced unchecked, so the arguments must form a valid
// record.
std::string valid_json(const std::string& user = "user-1", const std::string& token = kToken) {
  return shared_record_to_json(*new_shared_record(user, token));
}

}  // namespace

// Counts on a keyring without the entry. Having no entry is a normal state: loading succeeds with
// an empty optional, and deleting succeeds however often it is repeated.
TEST(Keyring, NoEntryLoadsAbsentAndDeletesFine) {
  const auto id = keyring_identity();
  const auto loaded = load_shared_record(id);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_FALSE(loaded->has_value());
  EXPECT_TRUE(delete_shared_record(id).has_value());
  EXPECT_TRUE(delete_shared_record(id).has_value());
}

// The loaded result has two layers: the outer one says whether the keyring could be read, the
// inner one whether a valid record was there.
TEST(Keyring, WriteThenLoad) {
  const auto id = keyring_identity();
  const auto record = new_shared_record("user-1", kToken);
  ASSERT_TRUE(record);
  ASSERT_TRUE(write_shared_record(id, shared_record_to_json(*record)).has_value());
  const auto loaded = load_shared_record(id);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  ASSERT_TRUE(loaded->has_value());
  EXPECT_EQ((*loaded)->user_id, "user-1");
  EXPECT_EQ((*loaded)->refresh_token, kToken);
  // Compared with the record made above, so the time must survive storage and not be set anew on
  // loading.
  EXPECT_EQ((*loaded)->updated_at, record->updated_at);
}

TEST(Keyring, ItemAttributesLabelAndSecret) {
  const std::string json = valid_json();
  ASSERT_TRUE(write_shared_record(keyring_identity(), json).has_value());
  const auto items = stored_items();
  ASSERT_EQ(items.size(), 1u);
  // The secret is the JSON text byte for byte, with nothing wrapped around it.
  EXPECT_EQ(items[0].secret, json);
  EXPECT_EQ(items[0].label, "shared@ir.zorvi.desktop.signin:default (zorvi-shared-signin v0.1.0)");
  // These first three are the attributes the search goes by; a change to one would hide existing
  // entries from their readers.
  EXPECT_EQ(items[0].attributes.at("service"), "ir.zorvi.desktop.signin");
  EXPECT_EQ(items[0].attributes.at("username"), "shared");
  EXPECT_EQ(items[0].attributes.at("target"), "default");
  EXPECT_EQ(items[0].attributes.at("application"), "zorvi-shared-signin");
}

// The second write must update the found item; a new one beside it would make the count 2.
TEST(Keyring, WriteReplacesTheSecretWhole) {
  const auto id = keyring_identity();
  ASSERT_TRUE(write_shared_record(id, valid_json("first")).has_value());
  ASSERT_TRUE(write_shared_record(id, valid_json("second")).has_value());
  const auto items = stored_items();
  ASSERT_EQ(items.size(), 1u);
  const auto loaded = load_shared_record(id);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->user_id, "second");
}

TEST(Keyring, DeleteRemovesAndSecondDeleteSucceeds) {
  const auto id = keyring_identity();
  ASSERT_TRUE(write_shared_record(id, valid_json()).has_value());
  ASSERT_TRUE(delete_shared_record(id).has_value());
  // Asked of the service directly, so the deletion is not judged by the loading code alone.
  EXPECT_TRUE(stored_items().empty());
  EXPECT_TRUE(delete_shared_record(id).has_value());
  const auto loaded = load_shared_record(id);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_FALSE(loaded->has_value());
}

// Spaces around the object, unknown members, another member order and a negative time are all
// accepted.
TEST(Keyring, LenientStoredTextLoads) {
  const auto id = keyring_identity();
  const std::string text =
      "  {\"updated_at\": -5, \"extra\": [1, {\"a\": null}], \"user_id\": \"u_2\", \"refresh_token\": \"" + kToken +
      "\", \"v\": 1}  ";
  // The write stores any text as it is given, without checking for a valid record, which lets
  // these tests plant odd entries.
  ASSERT_TRUE(write_shared_record(id, text).has_value());
  const auto loaded = load_shared_record(id);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->user_id, "u_2");
  EXPECT_EQ((*loaded)->updated_at, -5);
}

// In turn: a version of 2, a version written as 1.0, a time given as a string, a repeated member,
// text after the object, a JSON null and an empty text. Each loads as no record, not as an error.
TEST(Keyring, InvalidStoredTextsLoadAbsentAndStayInPlace) {
  const auto id = keyring_identity();
  const std::string t = "\"" + kToken + "\"";
  for (const std::string& text : {
           "{\"v\":2,\"user_id\":\"u\",\"refresh_token\":" + t + ",\"updated_at\":1}",
           "{\"v\":1.0,\"user_id\":\"u\",\"refresh_token\":" + t + ",\"updated_at\":1}",
           "{\"v\":1,\"user_id\":\"u\",\"refresh_token\":" + t + ",\"updated_at\":\"1\"}",
           "{\"v\":1,\"v\":1,\"user_id\":\"u\",\"refresh_token\":" + t + ",\"updated_at\":1}",
           "{\"v\":1,\"user_id\":\"u\",\"refresh_token\":" + t + ",\"updated_at\":1} trailing",
           std::string("null"),
           std::string(""),
       }) {
    ASSERT_TRUE(write_shared_record(id, text).has_value()) << text;
    const auto loaded = load_shared_record(id);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_FALSE(loaded->has_value()) << text;
    // Each round overwrites the item of the round before, so there is one item every time.
    const auto items = stored_items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].secret, text);  // left in place, not repaired
  }
}

// Marks the line between two outcomes: readable text that is no valid record loads as absent,
// while bytes that are not text fail the load.
TEST(Keyring, SecretThatIsNotUtf8IsAnError) {
  const auto id = keyring_identity();
  auto entry = open_keyring_entry(id);
  ASSERT_TRUE(entry.has_value()) << entry.error();
  // The bytes FF and FE occur nowhere in well-formed UTF-8. They are set on the entry itself,
  // below the record functions.
  ASSERT_TRUE(entry->set_secret("\xFF\xFE{}").has_value());
  const auto loaded = load_shared_record(id);
  ASSERT_FALSE(loaded.has_value());
  EXPECT_FALSE(loaded.error().empty());
}

// The other item has its own schema name and application value, so it can be found only if the
// search uses neither.
TEST(Keyring, EntryOfAnotherClientIsFoundReplacedAndDeleted) {
  const auto id = keyring_identity();
  store_as_other_client(valid_json("from-other"), "rust-keyring");
  const auto loaded = load_shared_record(id);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->user_id, "from-other");

  ASSERT_TRUE(write_shared_record(id, valid_json("from-us")).has_value());
  auto items = stored_items();
  ASSERT_EQ(items.size(), 1u);  // its secret was replaced, no second item made
  // The application value of the other client is still there, which shows that its item was kept
  // and only the secret changed.
  EXPECT_EQ(items[0].attributes.at("application"), "rust-keyring");
  EXPECT_NE(items[0].secret.find("\"from-us\""), std::string::npos);
  const auto again = load_shared_record(id);
  ASSERT_TRUE(again && *again);
  EXPECT_EQ((*again)->user_id, "from-us");

  ASSERT_TRUE(delete_shared_record(id).has_value());
  EXPECT_TRUE(stored_items().empty());
}

// The two items differ in their application value alone, so both match the three search
// attributes.
TEST(Keyring, SeveralMatchingItemsAreAllWrittenAndAllDeleted) {
  const auto id = keyring_identity();
  store_as_other_client(valid_json("a"), "client-a");
  store_as_other_client(valid_json("b"), "client-b");
  ASSERT_EQ(stored_items().size(), 2u);
  ASSERT_TRUE(write_shared_record(id, valid_json("ours")).has_value());
  // With every match holding the same secret, it does not matter which one a later load picks.
  for (const auto& item : stored_items()) EXPECT_NE(item.secret.find("\"ours\""), std::string::npos);
  const auto loaded = load_shared_record(id);
  ASSERT_TRUE(loaded && *loaded);
  EXPECT_EQ((*loaded)->user_id, "ours");
  ASSERT_TRUE(delete_shared_record(id).has_value());
  EXPECT_TRUE(stored_items().empty());
}

// --- sign out everywhere -----------------------------------------

class SignOut : public ::testing::Test {
 protected:
  signin_test::TempDir tmp;
  signin_test::TlsServer server;
  // Must stay below tmp: members are initialised in the order of declaration, and this one reads
  // tmp. It is a path only; the directory is not created here.
  std::filesystem::path dir = tmp.path() / "store";

  // The directory is taken from dir at the time of the call, so a test that changes dir has to do
  // so first.
  SigninContext context(const std::string& route = "/r/200/json") {
    return make_signin_context(dir, server.base(route), server.client_options(2000ms));
  }
  // Reads 0 for a missing or unreadable marker, so a value above 0 proves that one was written.
  std::int64_t marker() const { return read_signed_out_at(dir); }
  bool record_stored() const { return !stored_items().empty(); }
};

TEST_F(SignOut, NoRecord) {
  auto ctx = context();
  // Taken before the call: with no earlier marker the new value is the clock reading during
  // sign-out, which cannot be smaller while the clock runs forward.
  const auto before = now_ms();
  const auto r = sign_out_everywhere(ctx);
  ASSERT_TRUE(r.has_value()) << r.error().word();
  EXPECT_FALSE(*r);
  EXPECT_TRUE(server.requests().empty());  // no service call
  EXPECT_GE(marker(), before);
  // The lock is released by the time the call returns, and its file goes with it.
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
}

TEST_F(SignOut, InvalidRecordIsDeletedWithoutACall) {
  // A version of 2 makes the record load as absent, so there is no refresh token to send. The
  // entry is deleted all the same, and the result says that no record was found.
  ASSERT_TRUE(write_shared_record(keyring_identity(),
                                  "{\"v\":2,\"user_id\":\"u\",\"refresh_token\":\"" + kToken + "\",\"updated_at\":1}")
                  .has_value());
  auto ctx = context();
  const auto r = sign_out_everywhere(ctx);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(*r);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(record_stored());
  EXPECT_GT(marker(), 0);
}

// The full path: the record is loaded, its refresh token is sent to the service, the entry is
// deleted and the marker is moved on.
TEST_F(SignOut, ValidRecordTellsTheServiceAndIsRemoved) {
  ASSERT_TRUE(write_shared_record(keyring_identity(), valid_json()).has_value());
  auto ctx = context("/r/200/json");
  const auto r = sign_out_everywhere(ctx);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r);
  const auto reqs = server.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0]["path"], "/r/200/json/api/auth/logout");
  // Holds the stored refresh token, so the record has to be read before it is deleted.
  EXPECT_EQ(reqs[0]["body"], "{\"everywhere\":true,\"refreshToken\":\"" + kToken + "\"}");
  EXPECT_FALSE(reqs[0]["headers"].contains("authorization"));
  EXPECT_FALSE(record_stored());
  EXPECT_GT(marker(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "device.lock"));
}

TEST_F(SignOut, ServiceAnswerDoesNotMatter) {
  for (const char* route : {"/r/401/json", "/r/500/json", "/stall/200"}) {
    // Stored anew in each round, because the sign-out of the round before removed it.
    ASSERT_TRUE(write_shared_record(keyring_identity(), valid_json()).has_value());
    auto ctx = context(route);
    const auto r = sign_out_everywhere(ctx);
    ASSERT_TRUE(r.has_value()) << route;
    // True tells that a record was found, not that the service accepted the logout.
    EXPECT_TRUE(*r) << route;
    EXPECT_FALSE(record_stored()) << route;
  }
}

// Without a connection the local part must still be done: the entry goes and the marker is
// written.
TEST_F(SignOut, ServiceUnreachable) {
  ASSERT_TRUE(write_shared_record(keyring_identity(), valid_json()).has_value());
  const int port = signin_test::closed_port();
  auto options = server.client_options();
  options.resolve = {"signin.test:" + std::to_string(port) + ":127.0.0.1"};
  auto ctx = make_signin_context(dir, "https://signin.test:" + std::to_string(port), options);
  const auto r = sign_out_everywhere(ctx);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(*r);
  EXPECT_FALSE(record_stored());
  EXPECT_GT(marker(), 0);
}

// The marker lies one hour ahead of the clock, so the larger of the clock and the old value plus
// one is the old value plus one. It must never go back, even when the clock does.
TEST_F(SignOut, MarkerAboveTheClockGrowsByOne) {
  // An output file stream does not create missing directories.
  std::filesystem::create_directories(dir);
  const std::int64_t future = now_ms() + 3'600'000;
  { std::ofstream(dir / "signed-out-at") << future << "\n"; }
  auto ctx = context();
  ASSERT_TRUE(sign_out_everywhere(ctx).has_value());
  EXPECT_EQ(marker(), future + 1);
  // Reads the raw file, since marker() trims white space and would not notice a missing line end.
  std::ifstream in(dir / "signed-out-at");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, std::to_string(future + 1) + "\n");
}

TEST_F(SignOut, MissingStoreDirectoryIsCreated) {
  // Three levels are missing, so creating just the last one would not be enough.
  dir = tmp.path() / "deep" / "er" / "store";
  auto ctx = context();
  ASSERT_TRUE(sign_out_everywhere(ctx).has_value());
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  EXPECT_GT(marker(), 0);
}

TEST_F(SignOut, LockHeldElsewhereIsBusyAndChangesNothing) {
  ASSERT_TRUE(write_shared_record(keyring_identity(), valid_json()).has_value());
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "device.lock") << "1\n"; }
  { std::ofstream(dir / "signed-out-at") << "77\n"; }
  auto ctx = context();
  // Shortened so that the test does not sit through the normal wait for a lock that is never
  // released.
  ctx.lock_wait = 300ms;
  const auto r = sign_out_everywhere(ctx);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().word(), "busy");
  // Taking the lock is the first step, so a failure there leaves the record, the marker and the
  // service untouched.
  EXPECT_TRUE(record_stored());
  EXPECT_EQ(marker(), 77);
  EXPECT_TRUE(server.requests().empty());
  EXPECT_TRUE(std::filesystem::exists(dir / "device.lock"));  // not ours to remove
}

TEST_F(SignOut, SecondSignOutFindsNoRecordAndStillAdvances) {
  ASSERT_TRUE(write_shared_record(keyring_identity(), valid_json()).has_value());
  auto first = context();
  const auto r1 = sign_out_everywhere(first);
  ASSERT_TRUE(r1.has_value() && *r1);
  const auto m1 = marker();
  auto second = context();
  const auto r = sign_out_everywhere(second);
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(*r);
  // Strictly greater even if both calls fall into the same millisecond, because the new value is
  // at least the old one plus one.
  EXPECT_GT(marker(), m1);
}
