/*
 * Makes one HTTP request to the local machine and blocks until the answer or a failure. Connect,
 * write and read are chained as asynchronous steps, each started by the one before, and io.run()
 * drives them until nothing is left to do. An error stops the chain and is thrown; an answer with
 * an error status is returned like any other.
 */
#include "http_client.h"

#include <stdexcept>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace GlimraSim {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

HttpAnswer http_exchange(unsigned short port, const std::string &method, const std::string &target,
        const std::string &body, const std::map<std::string, std::string> &headers,
        std::chrono::milliseconds deadline) {
    net::io_context io;
    beast::tcp_stream stream(io);
    http::request<http::string_body> request;
    request.method_string(method);
    request.target(target);
    request.version(11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto &[name, value] : headers) {
        request.set(name, value);
    }
    request.body() = body;
    // Derives Content-Length from the body, so it comes after the body is set.
    request.prepare_payload();
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    beast::error_code failure;

    // Set once, so connecting, writing and reading share one deadline. Beast applies it to
    // asynchronous operations only; synchronous calls here would wait without limit.
    stream.expires_after(deadline);
    stream.async_connect(tcp::endpoint(net::ip::address_v4::loopback(), port), [&](beast::error_code ec) {
        if (ec) {
            failure = ec;
            return;
        }
        http::async_write(stream, request, [&](beast::error_code ec, size_t) {
            if (ec) {
                failure = ec;
                return;
            }
            http::async_read(stream, buffer, response, [&](beast::error_code ec, size_t) { failure = ec; });
        });
    });
    io.run();
    if (failure) {
        throw std::runtime_error(failure.message());
    }
    return HttpAnswer{static_cast<int>(response.result_int()), response.body()};
}

} // namespace GlimraSim
