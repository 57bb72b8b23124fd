#pragma once
// libcurl, opened on first use. It brings a large tree of libraries (TLS, LDAP, SSH,
// Kerberos) whose loading and start-up code cost tens of milliseconds; only the updater
// needs it, so the program does not pay for it before its window shows.

#include <curl/curl.h>

#include "shell/result.h"

namespace app::updater {

// The functions the updater calls, with the types the installed headers give them.
struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_url) url;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_free) free;
};

// The library, opened and globally set up once; an error text when it cannot be opened.
shell::Result<const CurlLibrary*> curl_library();

}  // namespace app::updater
