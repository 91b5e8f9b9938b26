/*
 * Runs real network peers for the client tests. TlsServer starts a child process, learns its port
 * from the first line the child prints, and then hands out matching URLs and client options; what
 * the server logged can be read back as JSON. The other two helpers cover a port that refuses
 * connections and a listener that records raw bytes without replying.
 */
#pragma once
// Test fixture part: the local TLS sign-in server (tls_server.py) with its
// per-run CA. The client reaches it as https://signin.test:<port>, mapped to
// 127.0.0.1 with CURLOPT_RESOLVE; certificates and host names are verified.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared_signin/http_client.h"
#include "test_env.h"

extern char** environ;

namespace signin_test {

class TlsServer {
 public:
  TlsServer() {
    log_ = dir_.path() / "requests.jsonl";
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy that adddup2 makes as its
    // standard output is not affected.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::vector<std::string> argv = {SIGNIN_PYTHON, SIGNIN_TLS_SERVER, "--dir", dir_.path().string(),
                                           "--log", log_.string()};
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = ::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
      ::close(fds[0]);
      throw std::runtime_error("cannot start the TLS server");
    }
    // Blocks until the child has printed a full line. The parent has closed its own write end, so
    // a child that exits early gives end of file here instead of a hang.
    std::string line;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    // A line such as "PORT 43127" leaves "43127" after the five characters of the prefix.
    if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("the TLS server did not start: " + line);
    port_ = std::stoi(line.substr(5));
  }
  ~TlsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status;
      ::waitpid(pid_, &status, 0);
    }
  }
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  int port() const { return port_; }
  std::string ca_file() const { return (dir_.path() / "ca.pem").string(); }
  // "https://signin.test:<port>" + route, e.g. route "/r/200/ticket16".
  std::string base(const std::string& route = "") const {
    return "https://signin.test:" + std::to_string(port_) + route;
  }
  shared_signin::HttpClientOptions client_options(
      std::chrono::milliseconds total = std::chrono::seconds(8)) const {
    shared_signin::HttpClientOptions o;
    o.ca_file = ca_file();
    // The entry has the form host:port:address, so the port must be the one that base() puts in
    // the URL.
    o.resolve = {"signin.test:" + std::to_string(port_) + ":127.0.0.1"};
    o.total_timeout = total;
    return o;
  }
  // Reads the whole log again on each call, so the result holds every request logged so far, not
  // just the new ones. A log that does not exist gives an empty list.
  std::vector<nlohmann::json> requests() const {
    std::vector<nlohmann::json> out;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(nlohmann::json::parse(line));
    }
    return out;
  }

 private:
  // Members are destroyed after the destructor body, so the directory goes only once the server
  // has been stopped and reaped.
  TempDir dir_;
  std::filesystem::path log_;
  pid_t pid_ = -1;
  int port_ = 0;
};

// A loopback port where nothing listens (bound once, then released).
inline int closed_port() {
  // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reports.
  // Another process could take the port after the close, so use it soon.
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// A plain TCP listener on the loopback that answers nothing: received()
// collects whatever clients sent to it so far.
class PlainListener {
 public:
  PlainListener() {
    // Non-blocking, so that accept4 in received() fails at once when no connection is waiting,
    // which ends its loop.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The kernel completes connections into the backlog by itself, so a client can connect and
    // send before received() is called.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      throw std::runtime_error("cannot listen on the loopback");
    }
    port_ = ntohs(a.sin_port);
  }
  ~PlainListener() { ::close(fd_); }
  PlainListener(const PlainListener&) = delete;
  PlainListener& operator=(const PlainListener&) = delete;

  int port() const { return port_; }

  // Accepts the connections that are waiting and reads what they sent
  // (waiting up to 200 ms for data on each).
  std::string received() {
    std::string out;
    for (;;) {
      const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c < 0) break;
      char buf[4096];
      for (;;) {
        pollfd p{c, POLLIN, 0};
        // Silence for 200 ms ends the reading of this connection, so a client that keeps it open
        // cannot stall the test. A read of 0 below means that the client closed it.
        if (::poll(&p, 1, 200) <= 0) break;
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
      }
      ::close(c);
    }
    return out;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace signin_test
