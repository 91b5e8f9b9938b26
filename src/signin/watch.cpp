#include "signin/watch.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "shared_signin/context.h"
#include "shared_signin/store.h"

namespace zorvi {

std::atomic<std::int64_t> signed_out_watermark{0};

namespace {

constexpr std::chrono::milliseconds kWatchPeriod{1500};

}  // namespace

bool check_signed_out_elsewhere(const WatchCapture& capture) {
  auto window = capture.window.lock();
  if (!window) return false;

  const std::int64_t marker = shared_signin::read_signed_out_at(shared_signin::store_dir());
  if (marker > signed_out_watermark.load()) {
    signed_out_watermark.exchange(marker);
    shared_signin::signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    auto url = shell::Url::parse(capture.start_url);
    if (url) {
      // The clearing finishes asynchronously; loading the page only after it
      // is done keeps the old cookies from travelling with that request.
      std::weak_ptr<shell::WebviewWindow> weak = window;
      return window
          ->clear_browsing_data([weak, url = *url] {
            if (auto w = weak.lock()) (void)w->navigate(url);
          })
          .has_value();
    }
    (void)window->clear_browsing_data();
  }
  return window->current_url().has_value();
}

void signin_watch_loop(WatchCapture capture) {
  do {
    std::this_thread::sleep_for(kWatchPeriod);
  } while (check_signed_out_elsewhere(capture));
}

void signin_focus_check(const WatchCapture& capture) { (void)check_signed_out_elsewhere(capture); }

void start_signout_watch(shell::WebviewWindow& main_window, const std::string& start_url) {
  WatchCapture capture{main_window.weak_from_this(), start_url};
  (void)main_window.on_focus_in([hook = capture] { signin_focus_check(hook); });
  try {
    std::thread(signin_watch_loop, std::move(capture)).detach();
  } catch (const std::system_error&) {
    // Without a thread the focus hook still notices a sign-out elsewhere.
  }
}

}  // namespace zorvi
