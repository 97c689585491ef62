// The cat tab as its view reads it: the portrait's rows at a moment, the
// bubble's typed line, the quick replies, the chat row and the persona
// picker; its buttons go to the island model (the line choice, the
// "cat-chat" action). Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace zarp::native_island {

class IslandModel;

class CatTab : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
  Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY changed)

 public:
  explicit CatTab(IslandModel& model, QObject* parent = nullptr);

  QVariantMap view() const;
  QString draft() const;
  void setDraft(const QString& text);

  // {rows, palette, label} of the portrait at `seconds` since 1970.
  Q_INVOKABLE QVariantMap portrait(double seconds) const;
  Q_INVOKABLE void shown();  // a line when there is none yet
  Q_INVOKABLE void sayAnother();
  Q_INVOKABLE void finishTyping();
  // 0 to 2 open the chat with that reply sent; 3 is another line.
  Q_INVOKABLE void quickReply(int index);
  Q_INVOKABLE void send();
  Q_INVOKABLE void closeChat();
  Q_INVOKABLE void togglePicker();
  Q_INVOKABLE void choosePersona(const QString& key);

 signals:
  void changed();

 private:
  IslandModel& model_;
};

}  // namespace zarp::native_island
