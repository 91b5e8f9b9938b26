#include "shared_signin/context.h"

#include <unistd.h>

#include <cerrno>

namespace shared_signin {

SigninContext make_signin_context(std::filesystem::path dir, std::string api_base) {
  return make_signin_context(std::move(dir), std::move(api_base), HttpClientOptions{});
}

SigninContext make_signin_context(std::filesystem::path dir, std::string api_base,
                                  const HttpClientOptions& http) {
  KeyringIdentity keyring = keyring_identity();
  HttpClient client = signin_http_client(http);
  return SigninContext{std::move(keyring), std::move(dir), kLockWait, std::move(client), std::move(api_base)};
}

std::string SigninError::word() const {
  switch (kind) {
    case Kind::Busy: return "busy";
    case Kind::Refused: return "refused";
    case Kind::NoVault: return "no-vault";
    case Kind::Other: return text;
  }
  return text;
}

SigninError to_signin_error(CallError e) {
  if (e == CallError::Refused) return SigninError::refused();
  return SigninError::other(std::string(call_error_word(e)));
}

void signin_log(std::string_view message) {
  std::string line("[zorvi-signin] ");
  line += message;
  line += '\n';
  std::string_view rest(line);
  while (!rest.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace shared_signin
