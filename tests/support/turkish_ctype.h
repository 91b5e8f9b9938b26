#pragma once
// Switches the C library's character classification to a Turkish locale built
// for the test (the machine need not have one), and back to "C" afterwards.
// Turkish case rules are where locale-dependent lower-casing goes wrong.
#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

class TurkishCtype {
 public:
  TurkishCtype() {
    const std::string dir = testing::TempDir() + "zorvi-locale-tr";
    const std::string command = "mkdir -p '" + dir + "' && localedef -i tr_TR -f UTF-8 '" + dir +
                                "/tr_TR.UTF-8' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    setenv("LOCPATH", dir.c_str(), 1);
    ok_ = std::setlocale(LC_CTYPE, "tr_TR.UTF-8") != nullptr;
    if (!ok_) error_ = "no Turkish locale (localedef exit status " + std::to_string(status) + ")";
  }
  ~TurkishCtype() {
    std::setlocale(LC_CTYPE, "C");
    unsetenv("LOCPATH");
  }
  TurkishCtype(const TurkishCtype&) = delete;
  TurkishCtype& operator=(const TurkishCtype&) = delete;
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }

 private:
  bool ok_ = false;
  std::string error_;
};
