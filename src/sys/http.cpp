/*
 * Turns a GBK address into a wire URL and fetches it with one libcurl easy handle per call to get.
 * get configures the handle, points both the body and header callbacks at a Sink on its own stack,
 * and runs the transfer to its end. write_body caps and counts the body, read_header keeps the
 * latest Location, and check_cancel polls the job. A failed transfer is then sorted into a
 * Failure: a cancel first, then the size cap, then the libcurl code together with the socket
 * error.
 */
#include "sys/http.h"

#include <curl/curl.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <new>

#include "sys/files.h"
#include "text/codepage.h"

namespace xlt::sys::http {
namespace {

// call_once runs curl_global_init a single time, however many threads make their first call to get
// at once, and before any easy handle is created.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Lets unique_ptr free the easy handle on every return path of get.
struct EasyCloser {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Shared by write_body and read_header through WRITEDATA and HEADERDATA, and alive only for one
// transfer on get's stack. too_large lets get tell the size refusal apart from other write errors.
struct Sink {
    ByteString* body;
    std::size_t limit;
    JobState* job;
    bool too_large = false;
    std::string location;  // the last response's Location header
};

size_t read_header(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        sink->location.clear();  // a new response
    } else if (line.size() > 9 && (line[0] == 'L' || line[0] == 'l')) {
        std::string name(line.substr(0, 9));
        for (char& ch : name) {
            // Adding 32 lower-cases ASCII A to Z and leaves every other byte alone.
            ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
        }
        if (name == "location:") {
            std::string_view value = line.substr(9);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
                value.remove_prefix(1);
            }
            while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) {
                value.remove_suffix(1);
            }
            sink->location = value;
        }
    }
    return size * count;
}

// Called by libcurl about once a second even while nothing arrives, so a cancel request
// ends a transfer to a silent server too.
int check_cancel(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return aborts the transfer; get then reports the cancel by asking the job, not by
    // reading the libcurl code.
    const auto* job = static_cast<const JobState*>(user);
    return job->cancelled() ? 1 : 0;
}

size_t write_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    // Checked before appending, so the body never exceeds the limit. Example: limit 100, body 90,
    // chunk 20 gives 110, so the chunk is refused.
    if (sink->body->size() + bytes > sink->limit) {
        sink->too_large = true;
        return 0;  // makes the transfer fail with CURLE_WRITE_ERROR
    }
    // Stopping here as well ends a busy transfer at its next chunk, and the refused chunk is never
    // counted.
    if (sink->job != nullptr) {
        if (sink->job->cancelled()) {
            return 0;
        }
        sink->job->add_bytes(bytes);
    }
    sink->body->append(data, bytes);
    return bytes;
}

// Printable ASCII other than letters, digits and "-._~": what address_to_url leaves as
// typed after the host.
std::string printable_punctuation() {
    std::string kept;
    // Runs from 0x21 to 0x7E, so space, controls and bytes above 0x7E are left out and get
    // encoded. The result is built once into a static in address_to_url.
    for (char c = 0x21; c < 0x7F; ++c) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (!unreserved) {
            kept += c;
        }
    }
    return kept;
}

// The scheme of an address ("file" for "file:///etc"), lower case; empty when it has none.
std::string scheme_of(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    std::string scheme;
    for (const char c : url.substr(0, colon)) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') {
            return {};
        }
        scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return scheme;
}

// Connection failures are split by the socket error: a refused connection becomes refused,
// anything else unreachable.
Failure failure_of(CURLcode code, long os_errno) {
    switch (code) {
        case CURLE_URL_MALFORMAT:
            return Failure::bad_address;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return Failure::unsupported;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return Failure::not_found_host;
        case CURLE_COULDNT_CONNECT:
#ifdef _WIN32
            return os_errno == 10061 ? Failure::refused : Failure::unreachable;  // WSAECONNREFUSED
#else
            return os_errno == ECONNREFUSED ? Failure::refused : Failure::unreachable;
#endif
        case CURLE_OPERATION_TIMEDOUT:
            return Failure::timed_out;
        case CURLE_TOO_MANY_REDIRECTS:
            return Failure::too_many_redirects;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
            return Failure::tls;
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
            return Failure::cut_short;
        default:
            return Failure::other;
    }
}

}  // namespace

// Bytes in also_plain are copied unchanged, and each run between them is escaped in one
// curl_easy_escape call. Example: "a b/c" with "/" gives "a%20b", "/", then "c". from = end + 1
// skips the kept byte; when end reaches the size, the loop ends.
std::string percent_encode(std::string_view bytes, std::string_view also_plain) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t from = 0;
    while (from < bytes.size()) {
        // The bytes up to the next one kept as it is go through libcurl in one call.
        const std::size_t kept =
            also_plain.empty() ? std::string_view::npos : bytes.find_first_of(also_plain, from);
        const std::size_t end = kept == std::string_view::npos ? bytes.size() : kept;
        if (end > from) {
            char* escaped =
                curl_easy_escape(nullptr, bytes.data() + from, static_cast<int>(end - from));
            // A null result is reported as running out of memory.
            if (escaped == nullptr) {
                throw std::bad_alloc();
            }
            out += escaped;
            curl_free(escaped);
        }
        if (end < bytes.size()) {
            out += bytes[end];
        }
        from = end + 1;
    }
    return out;
}

std::string file_url(const std::filesystem::path& file) {
    // UTF-8 whatever the system's code page; on Windows "file:///C:/..." with forward
    // slashes, the drive's colon kept.
#ifdef _WIN32
    const std::u8string name = file.generic_u8string();
    return "file:///" + percent_encode(std::string(name.begin(), name.end()), "/:");
#else
    return "file://" + percent_encode(sys::files::path_to_utf8(file), "/");
#endif
}

std::string address_to_url(const Text& address) {
    const std::string utf8 = text::gbk_to_utf8(address);
    std::size_t path_start = 0;
    if (const std::size_t scheme_end = utf8.find("://"); scheme_end != std::string::npos) {
        path_start = utf8.find_first_of("/?#", scheme_end + 3);
        if (path_start == std::string::npos) {
            path_start = utf8.size();
        }
    }
    static const std::string kept = printable_punctuation();
    std::string url = utf8.substr(0, path_start);
    url += percent_encode(std::string_view(utf8).substr(path_start), kept);
    return url;
}

GetResult get(const Text& address, const GetOptions& options) {
    GetResult result;
    global_init_once();
    std::unique_ptr<CURL, EasyCloser> curl(curl_easy_init());
    if (!curl) {
        result.error = "could not start an HTTP session";
        result.failure = Failure::other;
        return result;
    }
    const std::string url = address_to_url(address);
    if (url.empty()) {
        result.error = "no address";
        result.failure = Failure::bad_address;
        return result;
    }
    // The body goes straight into result.body, and limit and job come from the options.
    Sink sink{&result.body, options.max_body_bytes, options.job, false, {}};
    char error_text[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    // Both the first request and every redirect are limited to http and https; other schemes fail
    // as CURLE_UNSUPPORTED_PROTOCOL, which maps to unsupported.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.max_redirects);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // timeouts without SIGALRM
    curl_easy_setopt(c, CURLOPT_USERAGENT, "xilitong/1.0");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, read_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text);
    // The progress callback is set only when there is a job; NOPROGRESS must be 0, or libcurl
    // never calls it.
    if (options.job != nullptr) {
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, check_cancel);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, options.job);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(c);
    // Status and content type are read even when the transfer failed.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
    if (const char* type = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        result.content_type = type;
    }
    if (code == CURLE_OK) {
        result.received = true;
        return result;
    }
    // Any failure drops the partial body, so a result that is not received always has an empty
    // body.
    result.body.clear();
    // A cancel is checked first because the abort it causes would otherwise be reported as an
    // ordinary libcurl error.
    if (options.job != nullptr && options.job->cancelled()) {
        result.cancelled = true;
        result.error = "cancelled";
        result.failure = Failure::cancelled;
    } else if (sink.too_large) {
        result.error =
            "the body is larger than " + std::to_string(options.max_body_bytes) + " bytes";
        result.failure = Failure::too_large;
    } else {
        // The error buffer is preferred because it is usually more specific than the generic text
        // for the code.
        result.error = error_text[0] != '\0' ? error_text : curl_easy_strerror(code);
        long os_errno = 0;
        curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &os_errno);
        result.failure = failure_of(code, os_errno);
        if (result.failure == Failure::unsupported) {
            // A redirect to another scheme names it in its Location; a typed one in the URL.
            result.scheme = scheme_of(sink.location.empty() ? url : sink.location);
        }
    }
    return result;
}

}  // namespace xlt::sys::http
