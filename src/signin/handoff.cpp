#include "signin/handoff.h"

#include <expected>

#include "common/panel.h"
#include "shared_signin/context.h"
#include "shared_signin/handoff.h"
#include "shared_signin/keyring.h"
#include "shared_signin/record.h"
#include "shared_signin/service.h"
#include "shared_signin/store.h"
#include "signin/watch.h"

namespace zorvi {

namespace ss = shared_signin;

namespace {

// A refused refresh or ticket means the stored session is dead for every
// program of the user; the result of the deletion changes nothing here.
StartReason refused_and_deleted(const ss::SigninContext& ctx) {
  (void)ss::delete_shared_record(ctx.keyring);
  return StartReason::Refused;
}

std::expected<std::string, StartReason> renew_and_hand_off(ss::SigninContext& ctx, const std::string& start_url) {
  auto lock = ss::lock_store(ctx.dir, ctx.lock_wait);
  if (!lock) return std::unexpected(StartReason::Busy);
  ss::StoreLockGuard guard(std::move(*lock));

  auto loaded = ss::load_shared_record(ctx.keyring);
  if (!loaded) return std::unexpected(StartReason::NoVault);
  if (!*loaded) return std::unexpected(StartReason::NoRecord);
  const ss::SharedRecord& stored = **loaded;

  auto renewed = ss::refresh_session(ctx.client, ctx.api_base, stored.refresh_token);
  if (!renewed) {
    if (renewed.error() == ss::CallError::Refused) return std::unexpected(refused_and_deleted(ctx));
    return std::unexpected(StartReason::Offline);
  }

  // Stored before the ticket is asked for: the rotation already happened at
  // the service, so the old refresh token is no longer good for anyone.
  auto rotated = ss::new_shared_record(stored.user_id, renewed->refresh_token);
  if (!rotated) return std::unexpected(StartReason::NoVault);
  if (!ss::write_shared_record(ctx.keyring, ss::shared_record_to_json(*rotated)))
    return std::unexpected(StartReason::NoVault);

  auto ticket = ss::request_ticket(ctx.client, ctx.api_base, renewed->token);
  if (!ticket) {
    if (ticket.error() == ss::CallError::Refused) return std::unexpected(refused_and_deleted(ctx));
    return std::unexpected(StartReason::Offline);
  }
  return ss::handoff_url(ctx.api_base, *ticket, ss::return_path(start_url));
}

}  // namespace

std::string_view start_reason_word(StartReason reason) {
  switch (reason) {
    case StartReason::NoRecord: return "no-record";
    case StartReason::Refused: return "refused";
    case StartReason::Offline: return "offline";
    case StartReason::Busy: return "busy";
    case StartReason::NoVault: return "no-vault";
  }
  return "offline";
}

std::string start_handoff(const std::string& start_url) {
  ss::SigninContext ctx = ss::make_signin_context(ss::store_dir(), signin_service_base());
  // Before the lock and whatever follows: a sign-out made before this start
  // must never look like a new one to the watch.
  signed_out_watermark.exchange(ss::read_signed_out_at(ctx.dir));

  // The lock is released when renew_and_hand_off returns, before the log line.
  auto handoff = renew_and_hand_off(ctx, start_url);
  if (handoff) {
    ss::signin_log("start: shared session \u2192 ticket hand-off");
    return std::move(*handoff);
  }
  ss::signin_log("start: own sign-in (" + std::string(start_reason_word(handoff.error())) + ")");
  return start_url;
}

}  // namespace zorvi
