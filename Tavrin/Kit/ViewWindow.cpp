/*
 * Loads a QML view into an engine prepared by QmlSetup and hosts it in a window. The window is
 * either the one the view's root declares or a QQuickWindow created here around an Item root.
 * Engine warnings and the last load error are collected. After a successful load, show waits for
 * the first swapped frame or a timeout, and grab captures the window's contents.
 */
#include "Tavrin/Kit/ViewWindow.h"

#include "Tavrin/Kit/QmlSetup.h"

#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace Tavrin {

ViewWindow::ViewWindow()
{
    QmlSetup::prepare(engine_);
    // Warnings are appended for as long as the object lives; nothing clears them.
    QObject::connect(&engine_, &QQmlEngine::warnings, [this](const QList<QQmlError>& errors) {
        for (const QQmlError& error : errors)
            warnings_.append(error.toString());
    });
}

ViewWindow::~ViewWindow()
{
    // The root goes before the window created for it, so an Item root is never left parented to a
    // deleted content item.
    root_.reset();
    ownWindow_.reset();
}

bool ViewWindow::load(const QUrl& url, const QVariantMap& initialProperties, QSize size)
{
    QQmlComponent component(&engine_, url);
    if (component.isError()) {
        error_ = component.errorString();
        return false;
    }
    // Initial properties are set before the component completes, so bindings see them from the
    // start.
    QObject* root = component.createWithInitialProperties(initialProperties);
    if (!root) {
        error_ = component.errorString();
        return false;
    }
    return adoptRoot(root, size);
}

bool ViewWindow::adoptRoot(QObject* root, QSize size)
{
    // root_ takes ownership, destroying any previous root. A Window root is used directly, with no
    // window created here.
    root_.reset(root);
    if (auto* window = qobject_cast<QQuickWindow*>(root)) {
        window_ = window;
        window_->resize(size);
        return true;
    }
    auto* item = qobject_cast<QQuickItem*>(root);
    if (!item) {
        error_ = QStringLiteral("The root of the view is neither a Window nor an Item");
        root_.reset();
        return false;
    }
    ownWindow_ = std::make_unique<QQuickWindow>();
    window_ = ownWindow_.get();
    window_->resize(size);
    item->setParentItem(window_->contentItem());
    item->setSize(size);
    // The item is the connections' context, so they end when the item is destroyed; the item then
    // tracks every resize of the window.
    QObject::connect(window_, &QWindow::widthChanged, item, [item](int width) { item->setWidth(width); });
    QObject::connect(window_, &QWindow::heightChanged, item, [item](int height) { item->setHeight(height); });
    return true;
}

bool ViewWindow::show(int timeoutMs)
{
    if (!window_)
        return false;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    // Whichever comes first ends the loop: the timeout with 1, the first swapped frame with 0.
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    QObject::connect(window_, &QQuickWindow::frameSwapped, &loop, [&loop] { loop.exit(0); });
    window_->show();
    timeout.start(timeoutMs);
    return loop.exec() == 0;
}

QImage ViewWindow::grab()
{
    // No window, from a failed or missing load, gives a null image.
    return window_ ? window_->grabWindow() : QImage();
}

} // namespace Tavrin
