#pragma once
// Owns a pointer from a C library (GLib, libsecret, libcurl) and hands it to
// that library's release function when dropped (internal to the library).
#include <memory>

namespace shared_signin {

template <auto Release>
struct CRelease {
  template <class T>
  void operator()(T* handle) const {
    if (handle) Release(handle);
  }
};

template <class T, auto Release>
using CHandle = std::unique_ptr<T, CRelease<Release>>;

}  // namespace shared_signin
