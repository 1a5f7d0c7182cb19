// A small HTTP/1.1 server on 127.0.0.1 for the updater tests: serves bodies
// by path, can fail a request with a status or by closing the connection
// part-way through the body, can send a body slowly, can redirect, and
// records every requested path.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

struct Reply {
  int status = 200;
  std::string body;
  // Bytes of the body sent before the connection is dropped; the header
  // still announces the whole body.
  size_t cutAfter = std::string::npos;
  // When above 0, the body goes out `trickleBytes` at a time with a pause of
  // this many milliseconds after each piece: a slow server.
  int trickleEveryMs = 0;
  size_t trickleBytes = 1;
};

class TestHttpServer {
 public:
  // With `tls`, connections speak HTTPS with a freshly made self-signed
  // certificate for 127.0.0.1 that no client trusts.
  explicit TestHttpServer(bool tls = false);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>" + `path`.
  std::string Url(const std::string& path) const;  // http or https
  // The TLS server's certificate in PEM form, for a client that is to trust
  // it; empty without TLS.
  const std::string& CertificatePem() const { return certificatePem_; }

  void Set(const std::string& path, Reply reply);
  // Answers `path` with "302 Found" and a Location header of `location`.
  void SetRedirect(const std::string& path, const std::string& location);
  // The reply for every path not Set; without one such paths get 404.
  void SetDefault(Reply reply);
  std::vector<std::string> Requests() const;

 private:
  void Serve();
  void Handle(int client);

  struct Tls;
  std::unique_ptr<Tls> tls_;
  std::string certificatePem_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::map<std::string, std::string> redirects_;
  std::optional<Reply> fallback_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace qv::test
