#pragma once
// Decoding of named command arguments, with the error text that names the
// argument key and the command.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/invocation.h"

namespace shell {

// "invalid args `key` for command `cmd`: reason"
std::string argument_error(std::string_view command, std::string_view key, std::string_view reason);

std::expected<std::string, std::string> arg_text(const Invocation& inv, std::string_view key);
// Like arg_text, but moves the text out of the invocation's arguments: for
// large values (download chunks) that are read once.
std::expected<std::string, std::string> take_arg_text(Invocation& inv, std::string_view key);
std::expected<std::optional<std::string>, std::string> arg_opt_text(const Invocation& inv, std::string_view key);
std::expected<std::optional<double>, std::string> arg_opt_number(const Invocation& inv, std::string_view key);
std::expected<std::optional<float>, std::string> arg_opt_rate(const Invocation& inv, std::string_view key);
std::expected<std::optional<std::uint64_t>, std::string> arg_opt_count(const Invocation& inv, std::string_view key);

}  // namespace shell
