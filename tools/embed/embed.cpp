// Build-time tool: turns files into C++ byte arrays.
//   embed OUT.cpp kind:symbol:path ...
// kind "raw" and "text" embed the bytes as they are (text also gets a
// std::string_view); "rgba" decodes an image into raw RGBA pixels plus its size.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_bytes(std::ostream& out, const std::string& name, const std::vector<unsigned char>& bytes) {
  out << "extern const unsigned char " << name << "_data[];\n";
  out << "const unsigned char " << name << "_data[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 24 == 0) out << "\n ";
    out << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "0};\n";
  out << "extern const unsigned long " << name << "_size;\n";
  out << "const unsigned long " << name << "_size = " << bytes.size() << ";\n";
}

std::vector<unsigned char> decode_rgba(const std::string& path, int& width, int& height) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pixbuf) {
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("cannot decode " + path + ": " + message);
  }
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  g_object_unref(pixbuf);
  width = gdk_pixbuf_get_width(rgba);
  height = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  std::vector<unsigned char> out;
  out.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) out.insert(out.end(), pixels + y * stride, pixels + y * stride + width * 4);
  g_object_unref(rgba);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: embed OUT.cpp kind:symbol:path...\n";
    return 2;
  }
  try {
    std::ostringstream out;
    out << "// Generated at build time. Do not edit.\n#include <string_view>\nnamespace embedded {\n";
    for (int i = 2; i < argc; ++i) {
      std::string spec = argv[i];
      auto a = spec.find(':'), b = spec.find(':', a + 1);
      if (a == std::string::npos || b == std::string::npos) throw std::runtime_error("bad input " + spec);
      std::string kind = spec.substr(0, a), name = spec.substr(a + 1, b - a - 1), path = spec.substr(b + 1);
      if (kind == "rgba") {
        int w = 0, h = 0;
        write_bytes(out, name, decode_rgba(path, w, h));
        out << "extern const unsigned " << name << "_width;\nconst unsigned " << name << "_width = " << w << ";\n";
        out << "extern const unsigned " << name << "_height;\nconst unsigned " << name << "_height = " << h << ";\n";
      } else if (kind == "raw" || kind == "text") {
        auto bytes = read_file(path);
        write_bytes(out, name, bytes);
        if (kind == "text") {
          out << "extern const std::string_view " << name << ";\n";
          out << "const std::string_view " << name << "{reinterpret_cast<const char*>(" << name << "_data), "
              << bytes.size() << "};\n";
        }
      } else {
        throw std::runtime_error("unknown kind " + kind);
      }
    }
    out << "}  // namespace embedded\n";
    std::ofstream file(argv[1], std::ios::binary);
    file << out.str();
    return file ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "embed: " << e.what() << "\n";
    return 1;
  }
}
