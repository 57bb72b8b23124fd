// The page's files, answered from the embedded table under the application's own origin.
#include "shell/gtk/gtk_shell.h"
#include "shell/navigation.h"

namespace shell::gtk {

namespace {

void refuse(WebKitURISchemeRequest* request, const char* why) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string origin = app->context_.config.origin();
  if (!uri || !is_own_origin(uri, origin)) return refuse(request, "unknown origin");
  auto served = app->assets_->serve(uri_path(uri, origin));
  if (!served) return refuse(request, "no such asset");

  // The bytes stay with the served record, which the stream keeps alive.
  auto* keep = new std::shared_ptr<const ServedAsset>(served);
  gsize size = served->body.size();
  GBytes* bytes = g_bytes_new_with_free_func(
      size ? served->body.data() : nullptr, size,
      [](gpointer p) { delete static_cast<std::shared_ptr<const ServedAsset>*>(p); }, keep);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
  // The header list replaces what set_content_type gave, so it carries the type too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_set_content_type(headers, served->content_type.c_str(), nullptr);
  if (served->content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                served->content_security_policy->c_str());
  }
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace shell::gtk
