#include "shell/args.h"

#include <cmath>
#include <limits>

namespace shell {
namespace {

// The kind of a value as it appears after "invalid type: ".
std::string_view kind_name(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "number";
    case Json::value_t::string: return "string";
    case Json::value_t::array: return "array";
    case Json::value_t::object: return "object";
    case Json::value_t::binary: return "binary data";
    case Json::value_t::discarded: break;
  }
  return "nothing";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + std::string(kind_name(value)) + ", expected " + std::string(expected);
}

// The member named `key`, or nullptr when it is absent or null.
const Json* member(const Invocation& inv, std::string_view key) {
  if (!inv.args.is_object()) return nullptr;
  auto it = inv.args.find(key);
  if (it == inv.args.end() || it->is_null()) return nullptr;
  return &*it;
}

std::unexpected<std::string> fail(const Invocation& inv, std::string_view key, std::string_view reason) {
  return std::unexpected(argument_error(inv.command, key, reason));
}

constexpr std::string_view kExpectedCount = "a non-negative integer";
// 2^64: the first double that no longer fits an unsigned 64-bit integer.
constexpr double kCountLimit = 18446744073709551616.0;

}  // namespace

std::string argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

// The member `key` when it is a string; the argument error otherwise.
static std::expected<const Json*, std::string> arg_text_kind(const Invocation& inv, std::string_view key) {
  if (!inv.args.is_object() || !inv.args.contains(key))
    return fail(inv, key, "missing field `" + std::string(key) + "`");
  const Json& value = inv.args.at(std::string(key));
  if (!value.is_string()) return fail(inv, key, invalid_type(value, "a string"));
  return &value;
}

std::expected<std::string, std::string> arg_text(const Invocation& inv, std::string_view key) {
  auto checked = arg_text_kind(inv, key);
  if (!checked) return std::unexpected(checked.error());
  return (*checked)->get<std::string>();
}

std::expected<std::string, std::string> take_arg_text(Invocation& inv, std::string_view key) {
  auto checked = arg_text_kind(inv, key);
  if (!checked) return std::unexpected(checked.error());
  return std::move(inv.args.at(std::string(key)).get_ref<std::string&>());
}

std::expected<std::optional<std::string>, std::string> arg_opt_text(const Invocation& inv,
                                                                    std::string_view key) {
  const Json* value = member(inv, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) return fail(inv, key, invalid_type(*value, "a string"));
  return value->get<std::string>();
}

std::expected<std::optional<double>, std::string> arg_opt_number(const Invocation& inv,
                                                                 std::string_view key) {
  const Json* value = member(inv, key);
  if (!value) return std::nullopt;
  if (!value->is_number()) return fail(inv, key, invalid_type(*value, "a number"));
  return value->get<double>();
}

std::expected<std::optional<float>, std::string> arg_opt_rate(const Invocation& inv,
                                                              std::string_view key) {
  auto number = arg_opt_number(inv, key);
  if (!number) return std::unexpected(number.error());
  if (!*number) return std::nullopt;
  double d = **number;
  // Out of float range becomes an infinity of the same sign, never undefined.
  if (std::fabs(d) > std::numeric_limits<float>::max())
    return d < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

std::expected<std::optional<std::uint64_t>, std::string> arg_opt_count(const Invocation& inv,
                                                                       std::string_view key) {
  const Json* value = member(inv, key);
  if (!value) return std::nullopt;
  switch (value->type()) {
    case Json::value_t::number_unsigned:
      return value->get<std::uint64_t>();
    case Json::value_t::number_integer: {
      auto n = value->get<std::int64_t>();
      if (n >= 0) return static_cast<std::uint64_t>(n);
      return fail(inv, key, "invalid value: " + value->dump() + ", expected " + std::string(kExpectedCount));
    }
    case Json::value_t::number_float: {
      // "3.0" or "1e3" still name a whole count; fractions and negatives do not.
      double d = value->get<double>();
      if (std::isfinite(d) && d >= 0 && d < kCountLimit && std::trunc(d) == d)
        return static_cast<std::uint64_t>(d);
      return fail(inv, key, "invalid value: " + value->dump() + ", expected " + std::string(kExpectedCount));
    }
    default:
      return fail(inv, key, invalid_type(*value, kExpectedCount));
  }
}

}  // namespace shell
