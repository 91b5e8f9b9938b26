#pragma once
// The shared record's entry in the desktop keyring, over
// the freedesktop Secret Service (libsecret). Takes no lock: writers and
// deleters hold "device.lock" around their change. Every call blocks on the
// session bus; run it on a thread that may block.
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shared_signin/record.h"

namespace shared_signin {

struct KeyringIdentity {
  std::string service;
  std::string account;
};

inline constexpr std::string_view kKeyringService = "ir.zorvi.desktop.signin";
inline constexpr std::string_view kKeyringAccount = "shared";
// The Secret Service item's attributes: "service", "username", "target"
// (always kKeyringTarget) and "application" (kKeyringApplication, which names
// the writer, not the record). Items are found by the first three only.
inline constexpr std::string_view kKeyringTarget = "default";
inline constexpr std::string_view kKeyringApplication = "zorvi-shared-signin";
inline constexpr std::string_view kKeyringClientVersion = "0.1.0";

// {"ir.zorvi.desktop.signin", "shared"}: the same pair in every program of the family.
KeyringIdentity keyring_identity();

// "shared@ir.zorvi.desktop.signin:default (zorvi-shared-signin v0.1.0)".
std::string keyring_item_label(const KeyringIdentity& id);

// A connection to the Secret Service for one identity. Move-only.
class KeyringEntry {
 public:
  ~KeyringEntry();
  KeyringEntry(KeyringEntry&&) noexcept;
  KeyringEntry& operator=(KeyringEntry&&) noexcept;
  const KeyringIdentity& identity() const { return id_; }

  // The stored secret text; nullopt when no item exists; an error text when
  // the store fails or the secret is not UTF-8. With several matching items
  // (written by different clients) the most recently modified one wins.
  std::expected<std::optional<std::string>, std::string> get_secret() const;
  // Replaces the secret of every matching item, or creates one item in the
  // default collection when none exists.
  std::expected<void, std::string> set_secret(std::string_view text) const;
  // Deletes every matching item; none is success.
  std::expected<void, std::string> delete_credential() const;

 private:
  friend std::expected<KeyringEntry, std::string> open_keyring_entry(const KeyringIdentity&);
  struct Impl;
  KeyringEntry(KeyringIdentity id, std::unique_ptr<Impl> impl);
  KeyringIdentity id_;
  std::unique_ptr<Impl> impl_;
};

// Connects to the Secret Service on the session bus (a fresh connection
// object per call); the store's error text on failure.
std::expected<KeyringEntry, std::string> open_keyring_entry(const KeyringIdentity& id);

// Sets the entry's secret to `json` (the caller passes shared_record_to_json
// of a record from new_shared_record).
std::expected<void, std::string> write_shared_record(const KeyringIdentity& id, std::string_view json);

// Deletes the entry; a missing entry is success.
std::expected<void, std::string> delete_shared_record(const KeyringIdentity& id);

// A valid record; nullopt when there is no entry or its text is invalid (an
// invalid text is left in place); or the store's error text.
std::expected<std::optional<SharedRecord>, std::string> load_shared_record(const KeyringIdentity& id);

}  // namespace shared_signin
