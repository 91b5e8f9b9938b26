#pragma once
// A strict JSON reader for the bridge's messages: RFC 8259 only, built for
// multi-megabyte strings (download chunks) as well as small commands.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "shell/json.h"

namespace shell {

enum class JsonErrorKind {
  invalid,    // not one well-formed JSON value
  too_deep,   // more nested arrays and objects than allowed
  no_memory,  // the value could not be built
};

struct JsonError {
  JsonErrorKind kind;
  size_t offset;        // byte of the input where reading stopped
  std::string message;  // "invalid JSON at byte N: <reason>"
};

// Reads one JSON value, optionally surrounded by space, tab, LF or CR.
// Values are what nlohmann::json::parse gives: the same number types
// (unsigned, signed, float), duplicate keys resolved by the last one, lone
// surrogate escapes and invalid UTF-8 refused. It also refuses a leading
// byte order mark, which nlohmann skips. max_depth bounds the nesting of
// arrays and objects together ([] is depth 1); reading never recurses and
// never throws.
std::expected<Json, JsonError> read_json(std::string_view text, int max_depth);

}  // namespace shell
