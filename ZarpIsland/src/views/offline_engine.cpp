#include "views/offline_engine.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QTimer>

namespace zarp::native_island {

namespace {

// A reply that has failed before anything was sent; it says so on the
// next turn of the loop, as a real reply's error would come.
class RefusedReply final : public QNetworkReply {
 public:
  RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
      : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    open(ReadOnly);  // before the error: opening clears its text
    setError(ContentAccessDenied, QStringLiteral("The island's views do not load from the network"));
    setFinished(true);
    QTimer::singleShot(0, this, [this] {
      emit errorOccurred(error());
      emit finished();
    });
  }
  void abort() override {}
  qint64 bytesAvailable() const override { return 0; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
};

bool is_local(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("qrc") || scheme == QLatin1String("file") || scheme == QLatin1String("data");
}

class LocalOnlyAccess final : public QNetworkAccessManager {
 public:
  using QNetworkAccessManager::QNetworkAccessManager;

 protected:
  QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override {
    if (is_local(request.url())) return QNetworkAccessManager::createRequest(operation, request, data);
    return new RefusedReply(operation, request, this);
  }
};

// Called from the engine's loader threads too: it keeps no state.
class LocalOnlyFactory final : public QQmlNetworkAccessManagerFactory {
 public:
  QNetworkAccessManager* create(QObject* parent) override { return new LocalOnlyAccess(parent); }
};

}  // namespace

void keep_engine_offline(QQmlEngine& engine) {
  // One for the whole process: an engine does not own its factory, and the
  // shared hover label's engine lives until the application ends.
  static LocalOnlyFactory factory;
  engine.setNetworkAccessManagerFactory(&factory);
}

}  // namespace zarp::native_island
