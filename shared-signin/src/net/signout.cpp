// Sign out everywhere.
#include "shared_signin/signout.h"

namespace shared_signin {

std::expected<bool, SigninError> sign_out_everywhere(SigninContext& ctx) {
  auto lock = lock_store(ctx.dir, ctx.lock_wait);
  if (!lock) return std::unexpected(SigninError::busy());
  StoreLockGuard guard(std::move(*lock));

  auto loaded = load_shared_record(ctx.keyring);
  if (!loaded) return std::unexpected(SigninError::no_vault());
  const bool had_record = loaded->has_value();

  if (had_record) post_logout_everywhere(ctx.client, ctx.api_base, (*loaded)->refresh_token);

  // Also when the stored text was invalid, so that it does not linger.
  if (!delete_shared_record(ctx.keyring)) return std::unexpected(SigninError::no_vault());

  const std::int64_t next = next_signed_out_at(now_ms(), read_signed_out_at(ctx.dir));
  (void)write_signed_out_at(ctx.dir, next);
  return had_record;
}

}  // namespace shared_signin
