#pragma once
// Access control: which command keys a page may invoke, decided from the
// calling window's label and the page's origin.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/url.h"

namespace shell {

// A glob over a whole label: '*' matches any run of characters (also none);
// every other character matches itself, case-sensitively.
class Glob {
 public:
  explicit Glob(std::string pattern);
  bool matches(std::string_view text) const;
  const std::string& source() const { return pattern_; }

 private:
  std::string pattern_;
};

// A URL pattern in the sense of the URL Pattern standard, for the subset that
// capability origins use: a fixed scheme, a host that is literal or
// "*.<domain>" (any depth of subdomain, not the bare domain), an optional
// port, and path/query/fragment patterns where "*" matches anything.
class UrlPattern {
 public:
  // Compiles an origin text such as "https://*.example.com". An empty or "/"
  // path becomes "*", an absent or empty query or fragment becomes "*".
  static std::optional<UrlPattern> compile(std::string_view source);
  bool matches(const Url& url) const;
  const std::string& source() const { return source_; }

 private:
  std::string source_;
  std::string scheme_;
  std::string host_;            // literal host, or the domain after "*."
  bool any_subdomain_ = false;  // host was "*.<domain>"
  std::optional<int> port_;     // nullopt: the scheme's default port only
  std::string path_, query_, fragment_;  // "*" or a literal/glob text
};

// Where the calling page comes from.
struct PageOrigin {
  bool local = false;      // a page of the application's own assets
  std::optional<Url> url;  // the page's address when remote
  static PageOrigin local_page() { return {true, std::nullopt}; }
  static PageOrigin remote(Url u) { return {false, std::move(u)}; }
};

struct Grant {
  bool local = false;                // local context, else remote
  std::optional<UrlPattern> remote;  // set when !local
  std::vector<Glob> windows;
  std::vector<Glob> webviews;
};

// One permission: what it allows and what it denies.
struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> sets;
};

// Manifest key ("__app-acl__", "core", "core:window", ...) -> manifest.
using Manifests = std::map<std::string, PermissionManifest>;

class AccessControl {
 public:
  // Grants `key` to the entries given (appended after any it already has).
  void allow(const std::string& key, std::vector<Grant> grants);
  void deny(const std::string& key);

  bool allows(std::string_view key, std::string_view window_label, std::string_view webview_label,
              const PageOrigin& origin) const;

  const std::map<std::string, std::vector<Grant>, std::less<>>& allowed() const { return allowed_; }
  const std::map<std::string, bool, std::less<>>& denied() const { return denied_; }

  Manifests manifests;

 private:
  std::map<std::string, std::vector<Grant>, std::less<>> allowed_;
  std::map<std::string, bool, std::less<>> denied_;
};

}  // namespace shell
