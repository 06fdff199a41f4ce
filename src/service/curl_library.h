#pragma once
// The part of libcurl the HTTPS client uses, as a table of its functions:
// resolved from the shared library on first use where the system has one
// (curl_library_posix.cpp), or the library linked into the program (Windows,
// curl_library_windows.cpp, over the system's TLS).

#define CURL_DISABLE_TYPECHECK
#define CURL_DISABLE_DEPRECATION
#include <curl/curl.h>

#include "base/error.h"

namespace velnor::http {

struct CurlApi {
  decltype(&curl_global_init) global_init = nullptr;
  decltype(&curl_easy_init) easy_init = nullptr;
  decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&curl_easy_setopt) easy_setopt = nullptr;
  decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&curl_easy_strerror) easy_strerror = nullptr;
  decltype(&curl_slist_append) slist_append = nullptr;
  decltype(&curl_slist_free_all) slist_free_all = nullptr;
  decltype(&curl_multi_init) multi_init = nullptr;
  decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
  decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&curl_multi_perform) multi_perform = nullptr;
  decltype(&curl_multi_info_read) multi_info_read = nullptr;
  decltype(&curl_multi_poll) multi_poll = nullptr;  // libcurl 7.66 and later
  decltype(&curl_multi_wait) multi_wait = nullptr;  // the fallback for older ones
};

// The functions, with libcurl initialised, once per process; the library stays
// until the process ends. Errors are errUnreachable: the library cannot be
// loaded, lacks a function or cannot be initialised.
Result<const CurlApi*> loadCurl();

}  // namespace velnor::http
