#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace Platform {

// Turns SIGTERM and SIGINT (logout, systemd, Ctrl+C) into a signal on the main loop, so that the
// process quits through its normal clean-up. The handler only writes to a pipe; the rest runs
// on the main thread. One instance per process.
class QuitSignals : public QObject {
    Q_OBJECT

public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

    bool isInstalled() const { return notifier_ != nullptr; }

signals:
    void quitRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace Platform
