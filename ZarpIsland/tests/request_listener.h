// A web server on the loopback that answers nothing and counts who came:
// the place the tagged texts of the markup tests point their images at.
// Every connection is a request a view should never have made.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

namespace zarp::native_island::testing {

class RequestListener {
 public:
  RequestListener() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->setParent(&server_);
      }
    });
  }

  bool listening() const { return server_.isListening(); }
  int connections() const { return connections_; }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(server_.serverPort()).arg(path);
  }
  // A title as an invitation from a stranger may carry it: an image that
  // styled text would fetch from here, and a bold word.
  QString taggedTitle() const { return QStringLiteral("<img src=\"%1\"><b>bold</b>").arg(url("x.png")); }

 private:
  QTcpServer server_;
  int connections_ = 0;
};

}  // namespace zarp::native_island::testing
