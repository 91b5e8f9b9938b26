#pragma once
// What a sign-in operation is handed, its failure value,
// and the sign-in log line.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "shared_signin/http_client.h"
#include "shared_signin/keyring.h"
#include "shared_signin/service.h"
#include "shared_signin/store.h"

namespace shared_signin {

// Built fresh for each operation; move-only (it owns its HTTP client).
struct SigninContext {
  KeyringIdentity keyring;
  std::filesystem::path dir;
  std::chrono::nanoseconds lock_wait = kLockWait;
  HttpClient client;
  // The sign-in service origin, "https://" + the application host. Not a
  // field of the context: the program compiles it in; here it is wired
  // by the program so that tests can aim it at a local server.
  std::string api_base;
};

// keyring_identity(), the given store directory, the 3 s lock wait and
// signin_http_client(), in this order (the command-line options rely on it).
SigninContext make_signin_context(std::filesystem::path dir, std::string api_base);
// The same with other client settings (tests).
SigninContext make_signin_context(std::filesystem::path dir, std::string api_base,
                                  const HttpClientOptions& http);

struct SigninError {
  enum class Kind { Busy, Refused, NoVault, Other };
  Kind kind = Kind::Busy;
  std::string text;  // the word of Other ("bad-token", "unavailable", …)

  static SigninError busy() { return {Kind::Busy, {}}; }
  static SigninError refused() { return {Kind::Refused, {}}; }
  static SigninError no_vault() { return {Kind::NoVault, {}}; }
  static SigninError other(std::string word) { return {Kind::Other, std::move(word)}; }

  // "busy", "refused", "no-vault", or the text of Other.
  std::string word() const;
};

// The commands' fixed table: Refused → Refused; Unavailable → Other
// "unavailable"; BadReply → Other "bad-reply".
SigninError to_signin_error(CallError e);

// Writes "[zorvi-signin] " + message + "\n" to standard error in one write.
void signin_log(std::string_view message);

}  // namespace shared_signin
