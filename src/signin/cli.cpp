// The command-line sign-in options.
#include "signin/cli.h"

#include <algorithm>
#include <cstdio>

#include "build_config.h"
#include "shared_signin/context.h"
#include "shared_signin/keyring.h"
#include "shared_signin/signout.h"

namespace {

constexpr const char* kSignoutOption = "--zorvi-signout";
constexpr const char* kStateOption = "--zorvi-signin-state";

bool has_argument(const std::vector<std::string>& args, const char* option) {
  return std::find(args.begin(), args.end(), option) != args.end();
}

void print_line(std::FILE* stream, const std::string& line) {
  std::fputs(line.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

shared_signin::SigninContext build_context(const SigninCliWiring& wiring) {
  // store_dir, then keyring_identity and the client (make_signin_context).
  std::filesystem::path dir = shared_signin::store_dir();
  return shared_signin::make_signin_context(std::move(dir), wiring.api_base, wiring.http);
}

}  // namespace

std::optional<int> run_signin_cli_options(const std::vector<std::string>& args) {
  return run_signin_cli_options(args, SigninCliWiring{shared_signin::signin_api_base(build::kAppHost), {}});
}

std::optional<int> run_signin_cli_options(const std::vector<std::string>& args, const SigninCliWiring& wiring) {
  const bool signout = has_argument(args, kSignoutOption);
  const bool state = has_argument(args, kStateOption);

  if (state) {
    shared_signin::SigninContext ctx = build_context(wiring);
    const auto loaded = shared_signin::load_shared_record(ctx.keyring);
    const bool signed_in = loaded.has_value() && loaded->has_value();
    print_line(stdout, std::string("shared sign-in: ") + (signed_in ? "signed in" : "signed out"));
    return 0;
  }
  if (signout) {
    shared_signin::SigninContext ctx = build_context(wiring);
    const auto result = shared_signin::sign_out_everywhere(ctx);
    if (result) {
      print_line(stdout, std::string("shared sign-in: signed out (") + (*result ? "record removed" : "no record") + ")");
      return 0;
    }
    print_line(stderr, "shared sign-in: sign-out failed (" + result.error().word() + ")");
    return 2;
  }
  return std::nullopt;
}
