#pragma once
// Sign out everywhere.
#include <expected>

#include "shared_signin/context.h"

namespace shared_signin {

// Under "device.lock": tells the service to end the stored refresh token's
// session everywhere (outcome ignored), deletes the record and advances the
// sign-out marker. Returns had_record (a valid record was found and removed),
// or Busy (no lock) / NoVault (the keyring could not be read or cleared).
// Blocks for up to the lock wait, the keyring calls and one logout call.
std::expected<bool, SigninError> sign_out_everywhere(SigninContext& ctx);

}  // namespace shared_signin
