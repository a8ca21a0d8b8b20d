#pragma once

#include <QImage>
#include <QQmlEngine>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <memory>

class QQuickWindow;

namespace Tavrin {

// One QML view loaded from qrc into a window of its own, with initial properties (the view model
// and its inputs). A Window root is used as it is; an Item root is put into a new window it fills.
// The engine is prepared by QmlSetup. Used by the view tests and the screenshot tool.
class ViewWindow {
public:
    static constexpr QSize phoneSize{390, 844};

    ViewWindow();
    ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    bool load(const QUrl& url, const QVariantMap& initialProperties = {}, QSize size = phoneSize);
    QString errorString() const { return error_; }
    QStringList warnings() const { return warnings_; } // QML warnings seen since construction

    // Shows the window and waits (up to the timeout) until it has drawn a frame.
    bool show(int timeoutMs = 5000);
    QImage grab();

    QQmlEngine& engine() { return engine_; }
    QObject* rootObject() const { return root_.get(); }
    QQuickWindow* window() const { return window_; }

private:
    bool adoptRoot(QObject* root, QSize size);

    QQmlEngine engine_;
    std::unique_ptr<QQuickWindow> ownWindow_;
    std::unique_ptr<QObject> root_;
    QQuickWindow* window_ = nullptr;
    QString error_;
    QStringList warnings_;
};

} // namespace Tavrin
