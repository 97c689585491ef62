/*
 * Answers HTTPS requests on a background thread so that tests can run the real download code
 * against a local address. The constructor loads the certificate, binds and listens before it
 * starts the thread, so url() is usable as soon as the object exists. The test thread and the
 * server thread share one State, in which the mutex guards the answers and the recorded heads.
 * Connections are served one after another, and the destructor stops the accept loop and joins the
 * thread.
 */
#include "fake_https_server.h"

#include <asio.hpp>
#include <asio/ssl.hpp>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace zarp::updater::testing {

namespace fs = std::filesystem;

TestCertificates make_test_certificates(const fs::path& folder) {
  TestCertificates c{folder / "ca.pem", folder / "server.pem", folder / "server.key"};
  const std::string d = folder.string();
  const std::string script = "cd '" + d +
                             "' && "
                             "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                             "-subj /CN=zarp-test-ca -keyout ca.key -out ca.pem && "
                             "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=127.0.0.1 "
                             "-keyout server.key -out server.csr && "
                             "printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
                             "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                             "-extfile ext.cnf -out server.pem";
  if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0)
    throw std::runtime_error("openssl could not make the test certificates");
  return c;
}

struct FakeHttpsServer::State {
  asio::io_context io;
  asio::ssl::context tls{asio::ssl::context::tls_server};
  asio::ip::tcp::acceptor acceptor{io};
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::string, FakeAnswer> answers;
  std::vector<std::string> heads;
  unsigned short port = 0;

  void serve_one(asio::ip::tcp::socket socket) {
    asio::ssl::stream<asio::ip::tcp::socket> stream(std::move(socket), tls);
    asio::error_code ec;
    stream.handshake(asio::ssl::stream_base::server, ec);
    // A client that rejects the certificate ends here, so its attempt leaves no entry in `heads`.
    if (ec) return;
    asio::streambuf buffer;
    asio::read_until(stream, buffer, "\r\n\r\n", ec);
    if (ec) return;
    std::string head(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 6 - 3 - 1 = 2 characters
    // from index 4, "/a".
    auto first_space = head.find(' ');
    auto second_space = head.find(' ', first_space + 1);
    std::string path = head.substr(first_space + 1, second_space - first_space - 1);
    FakeAnswer answer{404, "not found", std::nullopt};
    {
      // The lock covers recording and copying the answer but not the network write, so set() does
      // not wait for a slow client.
      std::lock_guard lock(mutex);
      heads.push_back(head);
      if (auto it = answers.find(path); it != answers.end()) answer = it->second;
    }
    // When announced_length exceeds the body, the client is promised bytes that do not come before
    // the connection closes.
    std::string response = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\nContent-Length: " +
                           std::to_string(answer.announced_length.value_or(answer.body.size())) +
                           "\r\nConnection: close\r\n\r\n" + answer.body;
    asio::write(stream, asio::buffer(response), ec);
    stream.shutdown(ec);
  }
};

FakeHttpsServer::FakeHttpsServer(const TestCertificates& certs) : state_(std::make_shared<State>()) {
  state_->tls.use_certificate_chain_file(certs.cert_file.string());
  state_->tls.use_private_key_file(certs.key_file.string(), asio::ssl::context::pem);
  // Port 0 lets the system pick a free port, which is read back after the bind.
  asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->port = state_->acceptor.local_endpoint().port();
  // The thread holds its own shared_ptr to State, so the data stays valid for as long as the loop
  // runs.
  state_->thread = std::thread([s = state_] {
    while (true) {
      asio::error_code ec;
      asio::ip::tcp::socket socket(s->io);
      s->acceptor.accept(socket, ec);
      if (ec) return;
      s->serve_one(std::move(socket));
    }
  });
}

FakeHttpsServer::~FakeHttpsServer() {
  asio::error_code ec;
  // Unblocks accept(): shut the listening socket down, then join.
  ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
  state_->acceptor.close(ec);
  // Waits for a connection that is still being served, since the loop sees the closed acceptor
  // only at its next accept.
  state_->thread.join();
}

void FakeHttpsServer::set(const std::string& path, FakeAnswer answer) {
  std::lock_guard lock(state_->mutex);
  state_->answers[path] = std::move(answer);
}

std::string FakeHttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(state_->port) + path;
}

std::vector<std::string> FakeHttpsServer::request_heads() const {
  std::lock_guard lock(state_->mutex);
  return state_->heads;
}

}  // namespace zarp::updater::testing
