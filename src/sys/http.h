// Reading a whole web resource with an HTTP GET, through libcurl.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "sys/job_state.h"
#include "text/text.h"

namespace xlt::sys::http {

struct GetOptions {
    // Limit for the whole transfer, redirects included: a server that stops answering
    // cannot hold the caller for longer than this.
    std::chrono::milliseconds timeout{30'000};
    // Limit for setting up each connection (name lookup, TCP and TLS handshakes).
    std::chrono::milliseconds connect_timeout{10'000};
    long max_redirects = 10;
    // A larger body is refused rather than cut.
    std::size_t max_body_bytes = std::size_t{256} << 20;
    // When set, the transfer adds the body bytes it receives and stops soon (within
    // about a second, even while the server is silent) once a cancel is requested.
    JobState* job = nullptr;
};

// Why a GET read nothing usable, in the terms a user can act on.
enum class Failure {
    none,
    bad_address,     // not an address at all, or an empty one
    unsupported,     // a scheme other than http and https (typed, or a redirect to one)
    not_found_host,  // the name does not resolve
    refused,         // the server's machine answered, but nothing listens on the port
    unreachable,     // no connection could be made (network down, firewall, no route)
    timed_out,       // the connection or the whole transfer took longer than allowed
    too_many_redirects,
    too_large,  // the body is larger than max_body_bytes
    tls,        // the secure connection failed (certificate, handshake)
    cut_short,  // the connection ended before the response did
    cancelled,
    other,
};

struct GetResult {
    // True when a response was read to its end, whatever its status; false when nothing
    // usable could be read (bad address, no connection, timeout, a body cut short).
    bool received = false;
    long status = 0;                  // status code of the last response; 0 when there was none
    ByteString body;                  // the decoded body, NUL bytes included; empty when !received
    std::string error;                // why nothing was received (English, for logs and tests)
    Failure failure = Failure::none;  // the same, as a kind
    std::string scheme;               // for Failure::unsupported: the scheme refused ("file")
    bool cancelled = false;           // stopped by the job's cancel request
    std::string content_type;         // the last response's Content-Type header, as sent
};

// GETs `address` (GBK text, as a user typed it) and follows redirects, over http and
// https only. Compressed bodies (gzip, deflate, br, zstd) are decoded. The body is kept
// whatever the status, so an error page is a received page.
GetResult get(const Text& address, const GetOptions& options = {});

// The address as a URL for the wire: GBK decoded to UTF-8, and every byte after the
// host that is not printable ASCII (spaces, controls, non-ASCII) percent-encoded. A
// non-ASCII host stays UTF-8 for the resolver's IDN handling.
std::string address_to_url(const Text& address);

// `bytes` with every byte other than the unreserved A-Z a-z 0-9 - . _ ~ and those in
// `also_plain` percent-encoded (upper-case hex), by libcurl.
std::string percent_encode(std::string_view bytes, std::string_view also_plain = {});

// A local file's address for a browser: "file://" and the path with every byte other
// than unreserved ones and "/" percent-encoded, so that any folder name gives a plain
// ASCII address.
std::string file_url(const std::filesystem::path& file);

}  // namespace xlt::sys::http
