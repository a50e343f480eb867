// A tiny HTTP/1.0-style server on 127.0.0.1 for tests: it runs on its own thread,
// answers each request with the canned bytes of its path (connection closed after the
// answer), and stops when it is destroyed or, at the latest, after a minute.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace xlt::testing {

// The few socket calls the server makes, on Winsock or on POSIX sockets.
namespace net {
#ifdef _WIN32
using Socket = SOCKET;
// Sentinel that `open` and `accept_one` results are compared against to detect failure.
inline const Socket kNone = INVALID_SOCKET;
inline Socket open() {
    // Winsock needs `WSAStartup` before any socket call; the static initialiser runs it once, on
    // the first `open`, and its result is not checked.
    static const int started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    (void)started;
    return socket(AF_INET, SOCK_STREAM, 0);
}
inline Socket accept_one(Socket listener) {
    return accept(listener, nullptr, nullptr);
}
inline void close(Socket s) {
    closesocket(s);
}
// Follows poll semantics: the count of ready sockets, 0 on timeout, negative on error, so callers
// treat anything up to 0 as nothing to read.
inline int wait_readable(Socket s, int ms) {
    WSAPOLLFD p{s, POLLRDNORM, 0};
    return WSAPoll(&p, 1, ms);
}
inline int receive(Socket s, char* buf, int size) {
    return recv(s, buf, size, 0);
}
inline int send_some(Socket s, std::string_view bytes) {
    return send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
}
inline void end_writing(Socket s) {
    shutdown(s, SD_SEND);
}
inline void unset_variable(const char* name) {
    _putenv_s(name, "");
}
#else
using Socket = int;
inline const Socket kNone = -1;
inline Socket open() {
    // `SOCK_CLOEXEC` keeps the listener out of any child process the tests start.
    return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}
inline Socket accept_one(Socket listener) {
    return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
inline void close(Socket s) {
    ::close(s);
}
inline int wait_readable(Socket s, int ms) {
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, ms);
}
inline int receive(Socket s, char* buf, int size) {
    return static_cast<int>(read(s, buf, static_cast<std::size_t>(size)));
}
inline int send_some(Socket s, std::string_view bytes) {
    // `MSG_NOSIGNAL` makes a send to a client that already hung up return an error instead of
    // raising SIGPIPE in the test process.
    return static_cast<int>(send(s, bytes.data(), bytes.size(), MSG_NOSIGNAL));
}
inline void end_writing(Socket s) {
    shutdown(s, SHUT_WR);
}
inline void unset_variable(const char* name) {
    unsetenv(name);
}
#endif
}  // namespace net

class TestHttpServer {
public:
    struct Reply {
        std::string bytes;    // the whole response, status line and headers included
        bool silent = false;  // accept the request and never answer
    };

    // A complete response with Content-Length and "Connection: close".
    static Reply reply(int status, std::string_view body, std::string_view extra_headers = "") {
        std::string r = "HTTP/1.1 " + std::to_string(status) + " Test\r\n";
        r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        r += extra_headers;
        r += "Connection: close\r\n\r\n";
        r += body;
        return Reply{r, false};
    }
    static Reply silence() { return Reply{"", true}; }

    // Binding to port 0 on loopback lets the system pick a free port, which `getsockname` reads
    // back. Any failure aborts the test binary.
    explicit TestHttpServer(std::map<std::string, Reply> routes) : routes_(std::move(routes)) {
        // The tests talk to 127.0.0.1 directly, whatever proxy the environment names.
        for (const char* name :
             {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"}) {
            net::unset_variable(name);
        }
        listener_ = net::open();
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (listener_ == net::kNone ||
            bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            std::abort();
        }
        port_ = ntohs(addr.sin_port);
        // The thread starts last, so `serve` sees `listener_` and `port_` already set.
        thread_ = std::thread([this] { serve(); });
    }

    ~TestHttpServer() {
        // `serve` checks this flag after each 20 ms wait, so the join returns soon after, unless a
        // request head is still being read.
        stop_ = true;
        thread_.join();
        // The listener is closed only after the join, so `serve` never polls a closed socket.
        net::close(listener_);
    }

    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int port() const { return port_; }

    std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    // The request targets received so far, as sent on the request line.
    std::vector<std::string> targets() const {
        // Returns a copy taken under the lock, since `serve` appends to the list on its own
        // thread.
        std::lock_guard lock(mutex_);
        return targets_;
    }

    // A port on 127.0.0.1 where nothing listens (bound, then released at once).
    static int closed_port() {
        const net::Socket fd = net::open();
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        net::close(fd);
        return ntohs(addr.sin_port);
    }

private:
    // Connections are handled one at a time, in the order they are accepted, so a slow client
    // delays every later one.
    void serve() {
        using Clock = std::chrono::steady_clock;
        const auto give_up = Clock::now() + std::chrono::minutes(1);
        std::vector<net::Socket> held;  // connections of silent routes, closed when stopping
        while (!stop_ && Clock::now() < give_up) {
            if (net::wait_readable(listener_, 20) <= 0) {
                continue;
            }
            const net::Socket conn = net::accept_one(listener_);
            if (conn == net::kNone) {
                continue;
            }
            const std::string target = read_target(conn);
            {
                std::lock_guard lock(mutex_);
                // Every target is recorded, unmatched ones and the empty string from an unparsable
                // head included.
                targets_.push_back(target);
            }
            const auto route = routes_.find(target);
            // A target with no route gets a 404 with an empty body.
            const Reply r = route != routes_.end() ? route->second : reply(404, "");
            if (r.silent) {
                // Held connections stay open and unanswered until the loop ends, so a client
                // waiting on them blocks until the server stops.
                held.push_back(conn);
                continue;
            }
            write_all(conn, r.bytes);
            // Shutting down the write side before closing lets the client see end of stream right
            // after the body.
            net::end_writing(conn);
            net::close(conn);
        }
        for (const net::Socket fd : held) {
            net::close(fd);
        }
    }

    // Reads the request head (bounded in size and time) and returns its target.
    std::string read_target(net::Socket conn) {
        std::string head;
        char buf[1024];
        for (int waits = 0;
             waits < 100 && head.find("\r\n\r\n") == std::string::npos && head.size() < 65536;
             ++waits) {
            if (net::wait_readable(conn, 20) <= 0) {
                continue;
            }
            const int n = net::receive(conn, buf, sizeof buf);
            if (n <= 0) {
                break;
            }
            head.append(buf, static_cast<std::size_t>(n));
        }
        const std::size_t first = head.find(' ');
        const std::size_t second = head.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) {
            return "";
        }
        return head.substr(first + 1, second - first - 1);
    }

    // Loops because a send may take only part of the bytes; on an error it gives up without
    // reporting it.
    static void write_all(net::Socket conn, std::string_view bytes) {
        while (!bytes.empty()) {
            const int n = net::send_some(conn, bytes);
            if (n <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    // Never changed after construction and read only by the server thread, so it needs no lock.
    const std::map<std::string, Reply> routes_;
    net::Socket listener_ = net::kNone;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    // Guards `targets_` only, shared between `serve` and `targets()`.
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::thread thread_;
};

}  // namespace xlt::testing
