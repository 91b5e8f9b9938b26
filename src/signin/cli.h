#pragma once
// The command-line sign-in options "--zorvi-signin-state" and
// "--zorvi-signout". Runs on the main thread before any window exists.
#include <optional>
#include <string>
#include <vector>

#include "shared_signin/http_client.h"

// How the options reach the sign-in service. The program uses the
// compiled-in application host; tests aim it at a local server.
struct SigninCliWiring {
  std::string api_base;                     // "https://" + application host
  shared_signin::HttpClientOptions http{};  // the production client settings
};

// nullopt when neither option is among `args` (the program's name included,
// compared byte for byte); otherwise prints the option's one line and returns
// the exit code (0, or 2 for a failed sign-out) for app_main to exit with.
// The state query wins when both are given. The feature switch
// ZORVI_SHARED_SIGNIN is not consulted.
std::optional<int> run_signin_cli_options(const std::vector<std::string>& args);
std::optional<int> run_signin_cli_options(const std::vector<std::string>& args, const SigninCliWiring& wiring);
