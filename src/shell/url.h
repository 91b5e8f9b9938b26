#pragma once
// A parsed http(s)-style URL that normalises the way browsers do (WHATWG URL):
// blanks and tab/newline removed, scheme and host lower-cased, international
// hosts in ASCII, default port dropped, empty path of a special scheme -> "/".
#include <optional>
#include <string>
#include <string_view>

namespace shell {

class Url {
 public:
  // Absolute URL; nullopt when the text is not one.
  static std::optional<Url> parse(std::string_view text);
  // The text that parsing works on: leading and trailing C0 controls and
  // spaces removed, tabs and newlines removed anywhere.
  static std::string clean_input(std::string_view text);

  const std::string& scheme() const { return scheme_; }        // lower case, no ':'
  const std::string& username() const { return username_; }
  const std::string& password() const { return password_; }
  const std::optional<std::string>& host() const { return host_; }  // normalised
  std::optional<int> port() const { return port_; }              // nullopt when default/absent
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }       // without '?'
  const std::optional<std::string>& fragment() const { return fragment_; } // without '#'

  // scheme://host[:port] ("null" for schemes without an origin).
  std::string origin() const;
  // The whole URL as a browser writes it.
  std::string serialize() const;

  // True for URLs such as "about:blank" or "data:...": a non-special scheme
  // not followed by '/', whose path is kept as written.
  bool has_opaque_path() const { return opaque_path_; }

  bool operator==(const Url& other) const { return serialize() == other.serialize(); }

 private:
  friend class UrlParser;

  std::string scheme_, username_, password_;
  std::optional<std::string> host_;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_, fragment_;
  bool opaque_path_ = false;
};

}  // namespace shell
