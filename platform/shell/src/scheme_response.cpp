/*
 * Turns a status, headers and a body string into a WebKit scheme response, and reads headers and
 * body out of a request. The scheme handlers take their input through the request readers and send
 * their answers through finish_request. Nothing is kept between calls. The GLib objects made on
 * the way are released here once the next owner holds its own reference.
 */
#include "scheme_response.h"

#include <libsoup/soup.h>

namespace zarp::shell {

void finish_request(WebKitURISchemeRequest* request, int status, const std::string& mime, const Headers& headers,
                    std::string body) {
  auto size = static_cast<gint64>(body.size());
  // GBytes releases its data with g_free, so the string is copied into GLib memory first. An empty
  // body gives a null pointer with size 0, which GBytes accepts.
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), body.size()), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  const char* phrase = soup_status_get_phrase(static_cast<guint>(status));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), phrase ? phrase : "");
  if (!mime.empty()) webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* out = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers) soup_message_headers_append(out, name.c_str(), value.c_str());
  // Replaces instead of appending, so a Content-Type among the given headers gives way to mime.
  // With an empty mime the given one stays.
  if (!mime.empty()) soup_message_headers_replace(out, "Content-Type", mime.c_str());
  webkit_uri_scheme_response_set_http_headers(response, out);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

Headers request_headers(WebKitURISchemeRequest* request) {
  Headers out;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (!headers) return out;
  SoupMessageHeadersIter iter;
  soup_message_headers_iter_init(&iter, headers);
  const char *name = nullptr, *value = nullptr;
  while (soup_message_headers_iter_next(&iter, &name, &value)) out.emplace_back(name, value);
  return out;
}

std::string request_header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
  return value ? value : "";
}

std::string request_body(WebKitURISchemeRequest* request, std::size_t limit) {
  // The caller owns the returned stream, hence the unref after the loop.
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  if (!stream) return {};
  std::string body;
  char buffer[16384];
  while (body.size() < limit) {
    gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    // 0 is the end of the stream and a negative count an error. Both end the loop, and what was
    // read so far is returned.
    if (n <= 0) break;
    body.append(buffer, static_cast<std::size_t>(n));
  }
  g_object_unref(stream);
  return body;
}

}  // namespace zarp::shell
