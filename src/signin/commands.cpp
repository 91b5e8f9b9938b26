// The five sign-in commands of the panel page. The state query runs inline on
// the main thread; the other four run as async tasks and move every keyring,
// lock-file and HTTPS step to the runtime's blocking pool.
#include "signin/commands.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/decode.h"
#include "common/panel.h"
#include "common/trusted_caller.h"
#include "shared_signin/context.h"
#include "shared_signin/keyring.h"
#include "shared_signin/record.h"
#include "shared_signin/service.h"
#include "shared_signin/signout.h"
#include "shared_signin/store.h"
#include "shared_signin/text.h"
#include "shell/args.h"
#include "shell/runtime.h"
#include "signin/watch.h"

namespace zorvi {

namespace ss = shared_signin;

namespace {

constexpr const char* kNotTrusted = "no";
constexpr const char* kWorkerLost = "worker";

// A blocking task's result: its bool, or the error word the page receives.
using Outcome = std::expected<bool, std::string>;
using Steps = std::expected<void, ss::SigninError>;

ss::SigninContext context_for(std::filesystem::path dir) {
  return ss::make_signin_context(std::move(dir), signin_service_base());
}


void answer(shell::Resolver& resolver, const Outcome& outcome) {
  if (outcome)
    resolver.resolve(*outcome);
  else
    resolver.reject(outcome.error());
}

// The continuation must outlive the command's call; the resolver is move-only.
std::shared_ptr<shell::Resolver> keep(shell::Invocation& inv) {
  return std::make_shared<shell::Resolver>(std::move(inv.resolver));
}

// Runs `task` on the blocking pool and hands its outcome to `then` on an async
// worker; a task that ended without a result (it threw) gives "worker".
void on_blocking_pool(std::function<Outcome()> task, std::function<void(Outcome)> then) {
  shell::run_blocking(std::move(task), [then = std::move(then)](std::optional<Outcome> result) {
    then(result ? *result : Outcome(std::unexpected(std::string(kWorkerLost))));
  });
}

Steps store_session(ss::SigninContext& ctx, const ss::ClientSession& session) {
  // The session's access token is not kept: the record holds only the user,
  // the refresh token and the time.
  auto record = ss::new_shared_record(session.user_id, session.refresh_token);
  if (!record) return std::unexpected(ss::SigninError::no_vault());
  if (!ss::write_shared_record(ctx.keyring, ss::shared_record_to_json(*record)))
    return std::unexpected(ss::SigninError::no_vault());
  return {};
}

Steps redeem_and_store(ss::SigninContext& ctx, std::string_view ticket) {
  auto session = ss::redeem_ticket(ctx.client, ctx.api_base, ticket);
  if (!session) return std::unexpected(ss::to_signin_error(session.error()));
  return store_session(ctx, *session);
}

Steps mint_steps(ss::SigninContext& ctx, const std::string& access) {
  if (ss::trim_unicode_space(access).empty()) return std::unexpected(ss::SigninError::other("bad-token"));
  auto lock = ss::lock_store(ctx.dir, ctx.lock_wait);
  if (!lock) return std::unexpected(ss::SigninError::busy());
  ss::StoreLockGuard guard(std::move(*lock));
  auto ticket = ss::request_ticket(ctx.client, ctx.api_base, access);
  if (!ticket) return std::unexpected(ss::to_signin_error(ticket.error()));
  return redeem_and_store(ctx, *ticket);
}

Steps adopt_steps(ss::SigninContext& ctx, const std::string& ticket) {
  if (ss::trim_unicode_space(ticket).empty()) return std::unexpected(ss::SigninError::other("bad-ticket"));
  auto lock = ss::lock_store(ctx.dir, ctx.lock_wait);
  if (!lock) return std::unexpected(ss::SigninError::busy());
  ss::StoreLockGuard guard(std::move(*lock));
  return redeem_and_store(ctx, ticket);
}

// Logs the outcome (after the lock is released) under `what`: "mint" or "adopt".
Outcome logged(std::string_view what, const Steps& steps) {
  std::string line(what);
  if (steps) {
    ss::signin_log(line + ": shared record written");
    return true;
  }
  std::string word = steps.error().word();
  ss::signin_log(line + ": " + word);
  return std::unexpected(std::move(word));
}

Outcome mint_shared_record(const std::filesystem::path& dir, const std::string& access) {
  ss::SigninContext ctx = context_for(dir);
  return logged("mint", mint_steps(ctx, access));
}

Outcome adopt_shared_record(const std::filesystem::path& dir, const std::string& ticket) {
  ss::SigninContext ctx = context_for(dir);
  return logged("adopt", adopt_steps(ctx, ticket));
}

Outcome forget_shared_record(const std::filesystem::path& dir) {
  ss::SigninContext ctx = context_for(dir);
  auto had_record = ss::sign_out_everywhere(ctx);
  if (!had_record) {
    std::string word = had_record.error().word();
    ss::signin_log("forget: " + word);
    return std::unexpected(std::move(word));
  }
  ss::signin_log(*had_record ? "forget: record removed" : "forget: no record");
  return *had_record;
}

void run_forget_task(std::function<void(Outcome)> then) {
  if (!ss::shared_signin_enabled()) return then(false);
  on_blocking_pool([dir = ss::store_dir()] { return forget_shared_record(dir); }, std::move(then));
}

// mint and share: the same body around their blocking task.
using RecordTask = Outcome (*)(const std::filesystem::path&, const std::string&);

void run_record_command(shell::Invocation& inv, const char* key, RecordTask task) {
  shell::WindowPtr window;
  std::string value;
  if (!take(inv, supplied_window(inv), window) || !take(inv, shell::arg_text(inv, key), value)) return;
  if (!is_trusted_caller(*window)) return inv.resolver.reject(kNotTrusted);
  if (!ss::shared_signin_enabled()) return inv.resolver.resolve(false);
  auto resolver = keep(inv);
  on_blocking_pool([task, dir = ss::store_dir(), value = std::move(value)] { return task(dir, value); },
                   [resolver](Outcome outcome) { answer(*resolver, outcome); });
}

}  // namespace

namespace {

using shell::Invocation;

void zorvi_signin_state(Invocation& inv) {
  shell::WindowPtr window;
  if (!take(inv, supplied_window(inv), window)) return;
  if (!is_trusted_caller(*window)) return inv.resolver.reject(kNotTrusted);
  bool signed_in = false;
  if (ss::shared_signin_enabled()) {
    ss::SigninContext ctx = context_for(ss::store_dir());
    auto loaded = ss::load_shared_record(ctx.keyring);
    signed_in = loaded.has_value() && loaded->has_value();
  }
  inv.resolver.resolve(shell::Json{{"signed_in", signed_in}});
}

void zorvi_signin_mint(Invocation& inv) { run_record_command(inv, "access", mint_shared_record); }

void zorvi_signin_share(Invocation& inv) { run_record_command(inv, "ticket", adopt_shared_record); }

void zorvi_signin_forget(Invocation& inv) {
  auto resolver = keep(inv);
  run_forget_task([resolver](Outcome outcome) { answer(*resolver, outcome); });
}

void zorvi_signin_forget_here(Invocation& inv) {
  shell::WindowPtr window;
  if (!take(inv, supplied_window(inv), window)) return;
  if (!is_trusted_caller(*window)) return inv.resolver.reject(kNotTrusted);
  auto resolver = keep(inv);
  run_forget_task([resolver, window](Outcome outcome) {
    // A failed sign-out leaves the page, its cookies and the watermark alone.
    if (!outcome) return answer(*resolver, outcome);
    // This program's own marker must not look like a sign-out elsewhere.
    signed_out_watermark.exchange(ss::read_signed_out_at(ss::store_dir()));
    ss::signin_log("forget: this app clears its cookies now");
    // The panel loads only once the data are gone, so it arrives without the
    // old cookies.
    std::weak_ptr<shell::WebviewWindow> weak = window;
    (void)window->clear_browsing_data([weak] {
      auto panel = shell::Url::parse(PANEL_URL());
      auto w = weak.lock();
      if (panel && w) (void)w->navigate(*panel);
    });
    answer(*resolver, outcome);
  });
}

constexpr CommandEntry kCommands[] = {
    {"zorvi_signin_state", zorvi_signin_state, Runs::inline_call},
    {"zorvi_signin_mint", zorvi_signin_mint, Runs::as_task},
    {"zorvi_signin_share", zorvi_signin_share, Runs::as_task},
    {"zorvi_signin_forget", zorvi_signin_forget, Runs::as_task},
    {"zorvi_signin_forget_here", zorvi_signin_forget_here, Runs::as_task},
};

}  // namespace

CommandTable signin_commands() { return kCommands; }

}  // namespace zorvi
