/*
 * Counts the live users of libcurl under one mutex, so that initialisation and cleanup never
 * overlap.
 */
#include "net/CurlGlobal.h"

#include <mutex>

#include <curl/curl.h>

namespace obl {

namespace {

std::mutex g_mutex;
int g_users = 0;

}  // namespace

CurlGlobal::CurlGlobal() {
    std::lock_guard lock(g_mutex);
    if (g_users == 0) {
        const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
        if (rc != CURLE_OK) {
            _error = std::string("libcurl initialisation failed: ") + curl_easy_strerror(rc);
            return;
        }
    }
    // A failed instance returns uncounted, so its destructor must skip the decrement and the next
    // instance tries again.
    ++g_users;
}

CurlGlobal::~CurlGlobal() {
    if (!Ok()) {
        return;
    }
    std::lock_guard lock(g_mutex);
    if (--g_users == 0) {
        curl_global_cleanup();
    }
}

}  // namespace obl
