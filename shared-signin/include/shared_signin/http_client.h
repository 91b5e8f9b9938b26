#pragma once
// The blocking HTTPS client of the sign-in calls (libcurl).
// Certificates and host names are always verified; only HTTPS is spoken.
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shared_signin {

inline constexpr std::string_view kSigninUserAgent = "ZorviDesktop-Signin/0.1.0";

struct HttpClientOptions {
  std::optional<std::string> user_agent = std::string(kSigninUserAgent);
  // Establishing the connection; zero means no limit of its own.
  std::chrono::milliseconds connect_timeout{4000};
  // The exchange up to the reply's status and headers, and again the body
  // from the moment the reply is examined.
  std::chrono::milliseconds total_timeout{8000};
  // Tests only: a CA bundle to trust instead of the system store.
  std::optional<std::string> ca_file;
  // Tests only: CURLOPT_RESOLVE entries such as "signin.test:8443:127.0.0.1".
  std::vector<std::string> resolve;
};

// The fallback client: the HTTP layer's defaults, no user agent of
// this program, a 30 s total timeout and no connect timeout.
HttpClientOptions default_http_client_options();

// A received reply: the final status and, for a 2xx status, the body.
struct HttpReply {
  long status = 0;
  std::string body;
  // False when the body could not be read whole within its time limit
  // (or was larger than kMaxReplyBody).
  bool body_complete = false;
};

// Replies are small JSON objects; a larger body is not read.
inline constexpr std::size_t kMaxReplyBody = 1024 * 1024;

// The request could not be sent, or no reply came in time.
struct SendFailure {
  std::string text;
};

enum class BodyMode {
  Read,     // read the body of a 2xx reply
  Discard,  // never read the body (the logout call)
};

// One client per operation; not for use by two threads at once. Move-only.
class HttpClient {
 public:
  // Applies `options`; when that fails, the client silently uses
  // default_http_client_options() instead.
  static HttpClient build(const HttpClientOptions& options);

  ~HttpClient();
  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;

  // POSTs `json_body` with Content-Type application/json and the extra
  // header lines (each "Name: value", already checked by the caller).
  // The body of a non-2xx reply is never read.
  std::expected<HttpReply, SendFailure> post_json(const std::string& url, std::string_view json_body,
                                                  const std::vector<std::string>& extra_headers = {},
                                                  BodyMode mode = BodyMode::Read);

  // The options in force (the fallback's after a failed build).
  const HttpClientOptions& options() const;

 private:
  struct Impl;
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// True when `value` may be sent as an HTTP header value: visible ASCII,
// space and tab only (no CR, LF, NUL or other control or non-ASCII bytes).
bool is_valid_header_value(std::string_view value);

}  // namespace shared_signin
