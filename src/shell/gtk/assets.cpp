// The application's own pages, served from the embedded, brotli-compressed
// assets under the local scheme.
#include <brotli/decode.h>

#include "shell/gtk/internal.h"

namespace shell {

namespace {

// Unpacks in 16 KiB pieces because the unpacked size is not known beforehand. 40000 bytes of
// output arrive as 16384, 16384 and 7232.
std::optional<std::string> decompress(const std::vector<std::uint8_t>& packed) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (!state) return std::nullopt;
  size_t available_in = packed.size();
  const uint8_t* next_in = packed.data();
  BrotliDecoderResult result;
  do {
    uint8_t buffer[16384];
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - available_out);
  } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
  BrotliDecoderDestroyInstance(state);
  // Input that ends too early leaves the loop with "needs more input", which counts as a failure
  // just like corrupt data.
  if (result != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
  return out;
}

// Suffixes are compared case-sensitively, and a type not listed, such as .json, is served as plain
// bytes.
const char* mime_for(const std::string& path) {
  if (path.ends_with(".html") || path.ends_with(".htm")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (path.ends_with(".png")) return "image/png";
  return "application/octet-stream";
}

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* assets = static_cast<const Assets*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request) ?: "/";
  if (path.empty() || path == "/") path = "/index.html";
  auto it = assets->files.find(path);
  std::optional<std::string> body;
  if (it != assets->files.end()) body = decompress(it->second);  // decompressed on each read
  if (!body) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The text moves to the heap and the GBytes borrows its buffer, so the body is not copied again.
  // The stream holds a reference, so the string is deleted only once WebKit has finished with the
  // stream.
  auto* text = new std::string(std::move(*body));
  GBytes* bytes = g_bytes_new_with_free_func(text->data(), text->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, text);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, gint64(g_bytes_get_size(bytes)), mime_for(path));
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

// WebKit keeps a bare pointer to `app.assets` for later requests, so the context has to stay in
// place as long as pages can load from the scheme.
void register_local_scheme(WebKitWebContext* context, const AppContext& app) {
  webkit_web_context_register_uri_scheme(context, kLocalScheme, on_request, const_cast<Assets*>(&app.assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kLocalScheme);
}

}  // namespace shell
