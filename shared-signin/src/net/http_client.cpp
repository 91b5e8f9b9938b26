// The sign-in HTTP client on libcurl's multi interface, which
// lets the exchange and the body each have their own deadline.
#include "shared_signin/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "c_handle.h"

namespace shared_signin {
namespace {

using Clock = std::chrono::steady_clock;

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Slist = CHandle<curl_slist, curl_slist_free_all>;

bool append(Slist& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (next == nullptr) return false;
  (void)list.release();
  list.reset(next);
  return true;
}

// What one transfer saw, filled by libcurl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  BodyMode mode = BodyMode::Read;
  bool examined = false;  // the final status line and headers have arrived
  Clock::time_point examined_at;
  long status = 0;
  std::string body;
  bool too_large = false;
};

// Only the body of a 2xx reply to a call that reads its body is wanted.
bool wants_body(const Transfer& t) {
  return t.examined && t.status >= 200 && t.status <= 299 && t.mode == BodyMode::Read;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (line.starts_with("HTTP/")) {
    // A new header block: an informational reply (100 Continue) or a
    // proxy's CONNECT answer may come before the final one.
    t->examined = false;
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {
      t->examined = true;
      t->examined_at = Clock::now();
      t->status = code;
      // A body that will not be read is not waited for either: end the
      // transfer with the headers (returning less than n does that). A reply
      // that announces a body and then sends nothing would otherwise hold
      // the call, and the caller's lock, for the whole timeout.
      if (!wants_body(*t)) return 0;
    }
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Returning less than n ends the transfer: the body of a refused or
  // failed reply, or of the logout reply, is never read.
  if (!wants_body(*t)) return 0;
  if (t->body.size() + n > kMaxReplyBody) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

// Verbose logging, should anyone turn it on, shows what libcurl says but never
// the request or reply data: the request headers carry the bearer token and
// the bodies carry refresh tokens and tickets.
int quiet_debug(CURL*, curl_infotype type, char* data, size_t size, void*) {
  if (type == CURLINFO_TEXT) std::fwrite(data, 1, size, stderr);
  return 0;
}

// Settings of the client itself (not of one request). Verification is set
// explicitly so that no build of libcurl can have it off.
CURLcode apply_client_options(CURL* easy, const HttpClientOptions& o, curl_slist* resolve) {
  CURLcode rc = CURLE_OK;
  const auto set = [&](CURLoption opt, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(easy, opt, value);
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_VERBOSE, 0L);
  set(CURLOPT_DEBUGFUNCTION, quiet_debug);
  set(CURLOPT_PROTOCOLS_STR, "https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (o.user_agent) set(CURLOPT_USERAGENT, o.user_agent->c_str());
  if (o.connect_timeout.count() > 0) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.connect_timeout.count()));
  // A backstop only: the two deadlines are kept by the transfer loop.
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(2 * o.total_timeout.count() + 1000));
  if (o.ca_file) set(CURLOPT_CAINFO, o.ca_file->c_str());
  if (resolve != nullptr) set(CURLOPT_RESOLVE, resolve);
  return rc;
}

}  // namespace

HttpClientOptions default_http_client_options() {
  HttpClientOptions o;
  o.user_agent.reset();
  o.connect_timeout = std::chrono::milliseconds(0);
  o.total_timeout = std::chrono::seconds(30);
  return o;
}

bool is_valid_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 0x20 && c < 0x7F) || c == '\t';
  });
}

struct HttpClient::Impl {
  HttpClientOptions options;
  Slist resolve;
  CURLM* multi = nullptr;  // owns the connection cache between requests
  CURL* easy = nullptr;

  ~Impl() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }

  bool configure(const HttpClientOptions& o) {
    Slist list;
    for (const auto& entry : o.resolve) {
      if (!append(list, entry)) return false;
    }
    curl_easy_reset(easy);
    if (apply_client_options(easy, o, list.get()) != CURLE_OK) return false;
    options = o;
    resolve = std::move(list);
    return true;
  }
};

HttpClient::HttpClient(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

const HttpClientOptions& HttpClient::options() const { return impl_->options; }

HttpClient HttpClient::build(const HttpClientOptions& options) {
  global_init_once();
  auto impl = std::make_unique<Impl>();
  impl->multi = curl_multi_init();
  impl->easy = curl_easy_init();
  if (impl->multi != nullptr && impl->easy != nullptr) {
    if (!impl->configure(options)) (void)impl->configure(default_http_client_options());
  } else {
    // Not even the default client: every request then fails to be sent.
    impl->options = default_http_client_options();
  }
  return HttpClient(std::move(impl));
}

std::expected<HttpReply, SendFailure> HttpClient::post_json(const std::string& url, std::string_view json_body,
                                                            const std::vector<std::string>& extra_headers,
                                                            BodyMode mode) {
  Impl& c = *impl_;
  if (c.multi == nullptr || c.easy == nullptr) return std::unexpected(SendFailure{"the HTTP client could not start"});

  // Each request starts from the client's own settings (the connection cache
  // lives in the multi handle and survives the reset).
  curl_easy_reset(c.easy);
  if (apply_client_options(c.easy, c.options, c.resolve.get()) != CURLE_OK) {
    return std::unexpected(SendFailure{"the HTTP client could not be configured"});
  }

  Slist headers;
  bool ok = append(headers, "Content-Type: application/json") && append(headers, "Expect:");
  for (const auto& h : extra_headers) ok = ok && append(headers, h);
  if (!ok) return std::unexpected(SendFailure{"out of memory"});

  Transfer t;
  t.easy = c.easy;
  t.mode = mode;
  CURLcode rc = CURLE_OK;
  const auto set = [&](CURLoption opt, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(c.easy, opt, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_POST, 1L);
  set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json_body.size()));
  set(CURLOPT_COPYPOSTFIELDS, json_body.data());
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, &t);
  set(CURLOPT_WRITEFUNCTION, on_body);
  set(CURLOPT_WRITEDATA, &t);
  if (rc != CURLE_OK) return std::unexpected(SendFailure{curl_easy_strerror(rc)});

  if (curl_multi_add_handle(c.multi, c.easy) != CURLM_OK) {
    return std::unexpected(SendFailure{"the HTTP client could not start the request"});
  }
  const auto started = Clock::now();
  const auto limit = c.options.total_timeout;
  bool timed_out = false;
  bool multi_failed = false;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(c.multi, &running) != CURLM_OK) {
      multi_failed = true;
      break;
    }
    if (running == 0) break;
    const auto deadline = (t.examined ? t.examined_at : started) + limit;
    const auto now = Clock::now();
    if (now >= deadline) {
      timed_out = true;
      break;
    }
    const auto wait = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(200));
    const int wait_ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
    if (curl_multi_poll(c.multi, nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
      multi_failed = true;
      break;
    }
  }
  CURLcode result = CURLE_OK;
  bool finished = false;
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(c.multi, &queued)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == c.easy) {
      result = msg->data.result;
      finished = true;
    }
  }
  curl_multi_remove_handle(c.multi, c.easy);

  if (!t.examined) {
    if (timed_out) return std::unexpected(SendFailure{"no reply in time"});
    if (multi_failed || !finished) return std::unexpected(SendFailure{"the request did not complete"});
    return std::unexpected(SendFailure{result != CURLE_OK ? curl_easy_strerror(result) : "no reply"});
  }
  HttpReply reply;
  reply.status = t.status;
  reply.body_complete = finished && result == CURLE_OK && !timed_out && !multi_failed && !t.too_large;
  if (reply.status >= 200 && reply.status <= 299 && mode == BodyMode::Read) reply.body = std::move(t.body);
  return reply;
}

}  // namespace shared_signin
