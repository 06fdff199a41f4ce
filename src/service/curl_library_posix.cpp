// POSIX: libcurl is loaded from the shared library that the build names
// (curlLibrary()) the first time a request is made, so commands that never
// touch the network start without it.
#include "base/settings.h"
#include "base/shared_library.h"
#include "service/curl_library.h"
#include "service/http_client.h"

namespace velnor::http {

// Loads libcurl once per process. The library stays loaded until exit.
Result<const CurlApi*> loadCurl() {
  static const Result<const CurlApi*> loaded = []() -> Result<const CurlApi*> {
    std::string name(curlLibrary());
    std::string why;
    void* library = openSharedLibrary(name, why);
    if (library == nullptr) {
      return Error(errUnreachable, "не удалось загрузить " + name + (why.empty() ? "" : ": " + why));
    }
    static CurlApi api;
    bool ok = resolveSymbol(library, "curl_global_init", api.global_init) &&
              resolveSymbol(library, "curl_easy_init", api.easy_init) &&
              resolveSymbol(library, "curl_easy_cleanup", api.easy_cleanup) &&
              resolveSymbol(library, "curl_easy_setopt", api.easy_setopt) &&
              resolveSymbol(library, "curl_easy_getinfo", api.easy_getinfo) &&
              resolveSymbol(library, "curl_easy_strerror", api.easy_strerror) &&
              resolveSymbol(library, "curl_slist_append", api.slist_append) &&
              resolveSymbol(library, "curl_slist_free_all", api.slist_free_all) &&
              resolveSymbol(library, "curl_multi_init", api.multi_init) &&
              resolveSymbol(library, "curl_multi_cleanup", api.multi_cleanup) &&
              resolveSymbol(library, "curl_multi_add_handle", api.multi_add_handle) &&
              resolveSymbol(library, "curl_multi_remove_handle", api.multi_remove_handle) &&
              resolveSymbol(library, "curl_multi_perform", api.multi_perform) &&
              resolveSymbol(library, "curl_multi_info_read", api.multi_info_read) &&
              resolveSymbol(library, "curl_multi_wait", api.multi_wait);
    if (!ok) return Error(errUnreachable, name + ": нет нужных функций libcurl");
    resolveSymbol(library, "curl_multi_poll", api.multi_poll);
    if (api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      return Error(errUnreachable, name + ": не удалось инициализировать libcurl");
    }
    return &api;
  }();
  return loaded;
}

}  // namespace velnor::http
