/*
 * Runs a small HTTP or HTTPS server on a loopback port, with one background thread that takes
 * connections one at a time. The constructor prepares the optional TLS context, the listening
 * socket and a wake-up pipe, then starts the thread; Serve accepts a client and Handle reads its
 * request head, picks the reply and sends it. The reply tables and the request log are shared with
 * the test's thread under one mutex, while the current TLS connection belongs to the server thread
 * alone. The destructor stops the thread through the pipe before it closes any descriptor.
 */
#include "tests/updater/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace qv::test {

struct TestHttpServer::Tls {
  SSL_CTX* ctx = nullptr;
  SSL* ssl = nullptr;  // the connection being served
  // Only the context is released here: Serve frees each connection itself and sets `ssl` back to
  // null.
  ~Tls() { SSL_CTX_free(ctx); }
};

namespace {

// A server context with a new P-256 key and a self-signed certificate whose
// name and address match 127.0.0.1, so only the missing trust can fail. The
// certificate is given back in PEM form in `pem`.
SSL_CTX* MakeSelfSignedContext(std::string& pem) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  bool ok = key != nullptr && cert != nullptr && ctx != nullptr;
  if (ok) {
    // The field counts from zero, so 2 means X.509 version 3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    // Clients that connect by address look for an IP entry here, so the common name alone would
    // not make the host check pass.
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "IP:127.0.0.1");
    ok = san != nullptr && X509_add_ext(cert, san, -1) == 1;
    X509_EXTENSION_free(san);
    // Signing comes after every field and extension is set, since the signature covers them all.
    // The context takes its own references to the certificate and key, which is why both can be
    // freed below.
    ok = ok && X509_sign(cert, key, EVP_sha256()) > 0 && SSL_CTX_use_certificate(ctx, cert) == 1 &&
         SSL_CTX_use_PrivateKey(ctx, key) == 1;
  }
  if (ok) {
    BIO* out = BIO_new(BIO_s_mem());
    ok = out != nullptr && PEM_write_bio_X509(out, cert) == 1;
    char* data = nullptr;
    long size = ok ? BIO_get_mem_data(out, &data) : 0;
    // `data` points into the memory BIO, so the text is copied out before the BIO is freed.
    if (size > 0) pem.assign(data, static_cast<size_t>(size));
    BIO_free(out);
    ok = ok && size > 0;
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("cannot make the test certificate");
  }
  return ctx;
}

// Repeats until everything is out, since a single call may take only part of the data.
// MSG_NOSIGNAL turns a client's hang-up into an error return instead of a SIGPIPE that would end
// the test process. A size of 0 succeeds without a write.
bool SendAll(int fd, SSL* ssl, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ssl != nullptr ? SSL_write(ssl, data, static_cast<int>(size))
                               : ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

TestHttpServer::TestHttpServer(bool tls) {
  if (tls) {
    tls_ = std::make_unique<Tls>();
    tls_->ctx = MakeSelfSignedContext(certificatePem_);
  }
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname reads the choice back into `addr`.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error("cannot start the test server");
  port_ = ntohs(addr.sin_port);
  // Started last, because Serve uses the sockets, the pipe and the TLS context without a lock.
  thread_ = std::thread([this] { Serve(); });
}

TestHttpServer::~TestHttpServer() {
  // Nobody reads this byte, so the pipe stays readable and ends both the wait in Serve and a pause
  // between pieces in Handle.
  char stop = 1;
  (void)!::write(wake_[1], &stop, 1);
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string TestHttpServer::Url(const std::string& path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

void TestHttpServer::Set(const std::string& path, Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  replies_[path] = std::move(reply);
}

void TestHttpServer::SetRedirect(const std::string& path, const std::string& location) {
  std::lock_guard<std::mutex> lock(mutex_);
  redirects_[path] = location;
}

void TestHttpServer::SetDefault(Reply reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  fallback_ = std::move(reply);
}

std::vector<std::string> TestHttpServer::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void TestHttpServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listener, so a stop wins over connections still waiting.
    if (fds[1].revents != 0) return;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    if (tls_) {
      tls_->ssl = SSL_new(tls_->ctx);
      SSL_set_fd(tls_->ssl, client);
      // Bounds each read of the handshake to ten seconds; a silent client would otherwise hold up
      // the only server thread.
      timeval wait{10, 0};
      ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      if (SSL_accept(tls_->ssl) == 1) Handle(client);
      SSL_free(tls_->ssl);
      tls_->ssl = nullptr;
      ERR_clear_error();
    } else {
      Handle(client);
    }
    ::close(client);
  }
}

void TestHttpServer::Handle(int client) {
  // Read the request head; the updater sends GET requests without a body.
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    SSL* ssl = tls_ ? tls_->ssl : nullptr;
    pollfd p{client, POLLIN, 0};
    // Bytes OpenSSL has already decrypted no longer show on the socket, so polling while some are
    // pending could wait the full ten seconds for nothing.
    if ((ssl == nullptr || SSL_pending(ssl) == 0) && ::poll(&p, 1, 10000) <= 0) return;
    ssize_t n = ssl != nullptr ? SSL_read(ssl, buffer, sizeof buffer)
                               : ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
    // Not a plain HTTP request (a TLS handshake, say): hang up at once.
    if (head[0] < 'A' || head[0] > 'Z') return;
  }
  // The path lies between the first two spaces: "GET /a HTTP/1.1" has them at 3 and 6, giving two
  // characters from position 4.
  size_t sp1 = head.find(' ');
  size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
  if (sp2 == std::string::npos) return;
  std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);

  // Copied under the lock and sent after it is released, so a slow reply does not block Set or
  // Requests.
  Reply reply;
  std::string location;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(path);
    auto it = replies_.find(path);
    auto redirect = redirects_.find(path);
    // A redirect wins over a reply set for the same path, then comes the default, then 404.
    if (redirect != redirects_.end()) {
      reply = Reply{302, ""};
      location = redirect->second;
    } else if (it != replies_.end()) {
      reply = it->second;
    } else if (fallback_) {
      reply = *fallback_;
    } else {
      reply = Reply{404, "not found"};
    }
  }
  std::string header = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                       "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                       std::to_string(reply.body.size()) + "\r\n" +
                       (location.empty() ? "" : "Location: " + location + "\r\n") +
                       "Connection: close\r\n\r\n";
  SSL* ssl = tls_ ? tls_->ssl : nullptr;
  if (!SendAll(client, ssl, header.data(), header.size())) return;
  // With a body of 3000 bytes and `cutAfter` 1200, the header announces 3000 but 1200 are sent, so
  // the client sees a broken transfer.
  size_t send = reply.cutAfter < reply.body.size() ? reply.cutAfter : reply.body.size();
  if (reply.trickleEveryMs > 0) {
    // At least one byte per piece, or the loop would never advance.
    const size_t piece = std::max<size_t>(reply.trickleBytes, 1);
    for (size_t at = 0; at < send; at += piece) {
      if (!SendAll(client, ssl, reply.body.data() + at, std::min(piece, send - at))) return;
      // The pause ends early when the server is being shut down.
      pollfd wake{wake_[0], POLLIN, 0};
      // Zero means the pause ran its full time; anything else drops the connection.
      if (::poll(&wake, 1, reply.trickleEveryMs) != 0) return;
    }
  } else {
    SendAll(client, ssl, reply.body.data(), send);
  }
  // Sends the TLS closing message, which has to go out before the write side of the socket is
  // shut.
  if (ssl != nullptr) SSL_shutdown(ssl);
  ::shutdown(client, SHUT_WR);
}

}  // namespace qv::test
