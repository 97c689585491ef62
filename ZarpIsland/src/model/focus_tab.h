// The focus tab as its view reads it: one map of what the current state
// shows (texts, flags, rows), rebuilt on every change of the model, and the
// operations its controls call. The view lays out; this decides what it says
// and what each control sends. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "shared/focus_rules.h"

namespace zarp::native_island {

class IslandModel;

class FocusTab : public QObject {
  Q_OBJECT
  Q_PROPERTY(QVariantMap view READ view NOTIFY changed)
  Q_PROPERTY(QString taskQuery READ taskQuery WRITE setTaskQuery NOTIFY changed)
  Q_PROPERTY(QString capture READ capture WRITE setCapture NOTIFY changed)
  Q_PROPERTY(QString emptyText READ emptyText WRITE setEmptyText NOTIFY changed)
  Q_PROPERTY(QString customMinutes READ customMinutes WRITE setCustomMinutes NOTIFY changed)

 public:
  explicit FocusTab(IslandModel& model, QObject* parent = nullptr);

  FocusState state() const;
  QVariantMap view() const;

  QString taskQuery() const;
  void setTaskQuery(const QString& text);
  QString capture() const;
  void setCapture(const QString& text);
  QString emptyText() const;
  void setEmptyText(const QString& text);
  QString customMinutes() const;
  void setCustomMinutes(const QString& text);

  // --- the running round ---------------------------------------------------
  Q_INVOKABLE void pause();
  Q_INVOKABLE void resume();
  Q_INVOKABLE void justFive();
  Q_INVOKABLE void openSwap();
  Q_INVOKABLE void finish();
  // A new length for the running round: sent only when longer than the time
  // already focused, else refused with a message.
  Q_INVOKABLE void pickRoundLength(int minutes);
  Q_INVOKABLE void swapTo(const QString& taskId);
  Q_INVOKABLE void submitTaskQuery();

  // --- the duration picker ---------------------------------------------------
  Q_INVOKABLE void pickDuration(int minutes);
  // The Custom segment: fills the field with `current` and opens or closes it.
  Q_INVOKABLE void toggleCustom(int current);
  // Return in the minutes field; `running` picks for the running round.
  Q_INVOKABLE void submitCustom(int current, bool running);

  // --- between rounds --------------------------------------------------------
  Q_INVOKABLE void complete();
  Q_INVOKABLE void anotherRound();
  Q_INVOKABLE void takeBreak();
  Q_INVOKABLE void endFocus();
  Q_INVOKABLE void openJournal();
  Q_INVOKABLE void toggleHelp();
  Q_INVOKABLE void startReady();
  Q_INVOKABLE void startWithoutTask();
  Q_INVOKABLE void showMap();
  Q_INVOKABLE void freeFocus();
  Q_INVOKABLE void startSelected();
  Q_INVOKABLE void submitEmptyText();

  // --- help card, capture row, switch panel ---------------------------------
  Q_INVOKABLE void chooseStep(int index);
  Q_INVOKABLE void declineSlot();
  Q_INVOKABLE void schedule();
  Q_INVOKABLE void undoSchedule();
  Q_INVOKABLE void toggleCaptureTarget();
  Q_INVOKABLE void submitCapture();
  Q_INVOKABLE void undoCapture();
  Q_INVOKABLE void closeSwap();
  Q_INVOKABLE void swapToFreeFocus();
  Q_INVOKABLE void submitNewTask();

 signals:
  void changed();

 private:
  QString text(const struct Localized& pair) const;
  bool focusRound() const;
  bool captureGoesToTask() const;
  void addRunning(QVariantMap& v) const;
  void addRoundOver(QVariantMap& v) const;
  void addNextTask(QVariantMap& v) const;
  void addIdle(QVariantMap& v) const;
  void addSwitching(QVariantMap& v) const;
  void addHelp(QVariantMap& v) const;
  void addCapture(QVariantMap& v) const;

  IslandModel& model_;
};

}  // namespace zarp::native_island
