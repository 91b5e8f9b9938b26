// The record's keyring entry over the Secret Service (libsecret).
#include "shared_signin/keyring.h"

#include <libsecret/secret.h>

#include <vector>

#include "c_handle.h"
#include "shared_signin/text.h"

namespace shared_signin {
namespace {

void free_item_list(GList* items) { g_list_free_full(items, g_object_unref); }

using ServicePtr = CHandle<SecretService, g_object_unref>;
using HashPtr = CHandle<GHashTable, g_hash_table_unref>;
using ValuePtr = CHandle<SecretValue, secret_value_unref>;
using ItemList = CHandle<GList, free_item_list>;

// An out-parameter for GError that ends up owned.
class ErrorSlot {
 public:
  GError** out() { return &raw_; }
  ~ErrorSlot() {
    if (raw_ != nullptr) g_error_free(raw_);
  }
  std::string text(std::string_view fallback) const {
    return raw_ != nullptr && raw_->message != nullptr ? std::string(raw_->message) : std::string(fallback);
  }

 private:
  GError* raw_ = nullptr;
};

// One static schema; DONT_MATCH_NAME so that items written by any client of
// the family (with or without an xdg:schema attribute) are found.
const SecretSchema* record_schema() {
  static const SecretSchema schema = {
      "ir.zorvi.desktop.signin.SharedRecord",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {
          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
      },
  };
  return &schema;
}

const std::string kTarget(kKeyringTarget);
const std::string kApplication(kKeyringApplication);

// The three attributes by which the record is found and deleted.
HashPtr search_attributes(const KeyringIdentity& id) {
  return HashPtr(secret_attributes_build(record_schema(), "service", id.service.c_str(), "username",
                                         id.account.c_str(), "target", kTarget.c_str(), nullptr));
}

HashPtr all_attributes(const KeyringIdentity& id) {
  return HashPtr(secret_attributes_build(record_schema(), "service", id.service.c_str(), "username",
                                         id.account.c_str(), "target", kTarget.c_str(), "application",
                                         kApplication.c_str(), nullptr));
}

}  // namespace

struct KeyringEntry::Impl {
  ServicePtr service;

  std::expected<ItemList, std::string> find(const KeyringIdentity& id, bool load_secrets) const {
    const HashPtr attrs = search_attributes(id);
    int flags = SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK;
    if (load_secrets) flags |= SECRET_SEARCH_LOAD_SECRETS;
    ErrorSlot error;
    GList* items = secret_service_search_sync(service.get(), record_schema(), attrs.get(),
                                              static_cast<SecretSearchFlags>(flags), nullptr, error.out());
    ItemList owned(items);
    if (items == nullptr && *error.out() != nullptr) {
      return std::unexpected(error.text("the Secret Service search failed"));
    }
    return owned;
  }
};

KeyringIdentity keyring_identity() {
  return KeyringIdentity{std::string(kKeyringService), std::string(kKeyringAccount)};
}

std::string keyring_item_label(const KeyringIdentity& id) {
  return id.account + "@" + id.service + ":" + kTarget + " (" + kApplication + " v" +
         std::string(kKeyringClientVersion) + ")";
}

KeyringEntry::KeyringEntry(KeyringIdentity id, std::unique_ptr<Impl> impl)
    : id_(std::move(id)), impl_(std::move(impl)) {}
KeyringEntry::~KeyringEntry() = default;
KeyringEntry::KeyringEntry(KeyringEntry&&) noexcept = default;
KeyringEntry& KeyringEntry::operator=(KeyringEntry&&) noexcept = default;

std::expected<KeyringEntry, std::string> open_keyring_entry(const KeyringIdentity& id) {
  ErrorSlot error;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION,
                                                    nullptr, error.out());
  if (service == nullptr) return std::unexpected(error.text("the Secret Service is not available"));
  auto impl = std::make_unique<KeyringEntry::Impl>();
  impl->service.reset(service);
  return KeyringEntry(id, std::move(impl));
}

std::expected<std::optional<std::string>, std::string> KeyringEntry::get_secret() const {
  auto items = impl_->find(id_, /*load_secrets=*/true);
  if (!items) return std::unexpected(items.error());
  SecretItem* newest = nullptr;
  for (GList* l = items->get(); l != nullptr; l = l->next) {
    auto* item = static_cast<SecretItem*>(l->data);
    if (newest == nullptr || secret_item_get_modified(item) > secret_item_get_modified(newest)) newest = item;
  }
  if (newest == nullptr) return std::optional<std::string>();
  if (secret_item_get_locked(newest)) return std::unexpected(std::string("the keyring item is locked"));
  const ValuePtr value(secret_item_get_secret(newest));
  if (!value) return std::unexpected(std::string("the keyring item's secret could not be read"));
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  std::string text(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  if (!is_valid_utf8(text)) return std::unexpected(std::string("the keyring item's secret is not UTF-8"));
  return std::optional<std::string>(std::move(text));
}

std::expected<void, std::string> KeyringEntry::set_secret(std::string_view text) const {
  auto items = impl_->find(id_, /*load_secrets=*/false);
  if (!items) return std::unexpected(items.error());
  const ValuePtr value(secret_value_new(text.data(), static_cast<gssize>(text.size()), "text/plain"));
  if (items->get() == nullptr) {
    const HashPtr attrs = all_attributes(id_);
    const std::string label = keyring_item_label(id_);
    ErrorSlot error;
    if (!secret_service_store_sync(impl_->service.get(), record_schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                   label.c_str(), value.get(), nullptr, error.out())) {
      return std::unexpected(error.text("the keyring item could not be created"));
    }
    return {};
  }
  for (GList* l = items->get(); l != nullptr; l = l->next) {
    ErrorSlot error;
    if (!secret_item_set_secret_sync(static_cast<SecretItem*>(l->data), value.get(), nullptr, error.out())) {
      return std::unexpected(error.text("the keyring item could not be written"));
    }
  }
  return {};
}

std::expected<void, std::string> KeyringEntry::delete_credential() const {
  auto items = impl_->find(id_, /*load_secrets=*/false);
  if (!items) return std::unexpected(items.error());
  for (GList* l = items->get(); l != nullptr; l = l->next) {
    ErrorSlot error;
    if (!secret_item_delete_sync(static_cast<SecretItem*>(l->data), nullptr, error.out())) {
      return std::unexpected(error.text("the keyring item could not be deleted"));
    }
  }
  return {};
}

std::expected<void, std::string> write_shared_record(const KeyringIdentity& id, std::string_view json) {
  auto entry = open_keyring_entry(id);
  if (!entry) return std::unexpected(entry.error());
  return entry->set_secret(json);
}

std::expected<void, std::string> delete_shared_record(const KeyringIdentity& id) {
  auto entry = open_keyring_entry(id);
  if (!entry) return std::unexpected(entry.error());
  return entry->delete_credential();
}

std::expected<std::optional<SharedRecord>, std::string> load_shared_record(const KeyringIdentity& id) {
  auto entry = open_keyring_entry(id);
  if (!entry) return std::unexpected(entry.error());
  auto secret = entry->get_secret();
  if (!secret) return std::unexpected(secret.error());
  if (!*secret) return std::optional<SharedRecord>();
  return parse_shared_record(**secret);
}

}  // namespace shared_signin
