// Windows: libcurl is linked into the program, built over the system's own TLS
// (Schannel), so velnor.exe needs nothing beside it; it is initialised the
// first time a request is made.
#include "service/curl_library.h"
#include "service/http_client.h"

namespace velnor::http {

Result<const CurlApi*> loadCurl() {
  static const Result<const CurlApi*> loaded = []() -> Result<const CurlApi*> {
    static const CurlApi api{
        &curl_global_init,   &curl_easy_init,       &curl_easy_cleanup,     &curl_easy_setopt,
        &curl_easy_getinfo,  &curl_easy_strerror,   &curl_slist_append,     &curl_slist_free_all,
        &curl_multi_init,    &curl_multi_cleanup,   &curl_multi_add_handle, &curl_multi_remove_handle,
        &curl_multi_perform, &curl_multi_info_read, &curl_multi_poll,       &curl_multi_wait};
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return Error(errUnreachable, "libcurl: не удалось инициализировать libcurl");
    }
    return &api;
  }();
  return loaded;
}

}  // namespace velnor::http
