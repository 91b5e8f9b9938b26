// A stand-in for the program's entry around the command-line options: hands its arguments
// to run_signin_cli_options and exits with its code, or with 3 ("the program
// would start normally") when no sign-in option was recognised.
//
// The sign-in service is the local test server named by SIGNIN_TEST_API_BASE
// (with SIGNIN_TEST_CA_FILE and SIGNIN_TEST_RESOLVE); when it is unset, a
// closed port on the loopback, so the probe never reaches the real platform.
#include <cstdio>
#include <cstdlib>

#include "signin/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  SigninCliWiring wiring{"https://127.0.0.1:1", {}};
  if (const char* base = std::getenv("SIGNIN_TEST_API_BASE")) wiring.api_base = base;
  if (const char* ca = std::getenv("SIGNIN_TEST_CA_FILE")) wiring.http.ca_file = ca;
  if (const char* resolve = std::getenv("SIGNIN_TEST_RESOLVE")) wiring.http.resolve = {resolve};
  const std::optional<int> code = run_signin_cli_options(args, wiring);
  if (!code) {
    std::puts("probe: no sign-in option");
    return 3;
  }
  return *code;
}
