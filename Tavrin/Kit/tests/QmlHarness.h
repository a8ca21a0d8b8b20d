#pragma once

#include "Tavrin/Kit/ViewWindow.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QPointF>
#include <QQuickItem>

#include <functional>
#include <optional>

namespace Testing {

// Loads a Tavrin QML view offscreen and drives it as a user (mouse) or a screen reader
// (accessibility actions) would. Items are found anywhere in the window, sheets and alerts included.
class QmlHarness {
public:
    // Loads a view of the app's QML modules by file name (or any URL) with initial properties and waits for the first frame.
    bool load(const QString& fileOrUrl, const QVariantMap& initialProperties = {},
              QSize size = Tavrin::ViewWindow::phoneSize);
    QString errorString() const { return view_.errorString(); }
    QStringList warnings() const { return view_.warnings(); }

    QObject* root() const { return view_.rootObject(); }
    QQuickWindow* window() const { return view_.window(); }
    QQmlEngine& engine() { return view_.engine(); }

    QQuickItem* findByObjectName(const QString& objectName) const;
    QQuickItem* findByText(const QString& text) const; // a visible item whose `text` property is this
    // A visible item exposed to screen readers under this name (and role, when given).
    QQuickItem* findAccessible(const QString& name, std::optional<QAccessible::Role> role = {}) const;
    QList<QQuickItem*> findAllAccessible(const QString& name, std::optional<QAccessible::Role> role = {}) const;

    static QString accessibleName(QQuickItem* item);
    static std::optional<QAccessible::Role> accessibleRole(QQuickItem* item);
    static QStringList accessibleActions(QQuickItem* item);
    // Runs an accessibility action as a screen reader would; false when the item has no such action.
    bool accessibleAction(QQuickItem* item, const QString& action = QAccessibleActionInterface::pressAction());

    // Mouse press and release at a point of the item (its centre by default).
    void tap(QQuickItem* item, std::optional<QPointF> at = {});
    // Mouse press at `from`, moves in steps, release at `to` (item coordinates).
    void drag(QQuickItem* item, QPointF from, QPointF to, int steps = 12);
    void typeText(const QString& text); // key presses into the focused item

    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 3000);
    QImage grab() { return view_.grab(); }

private:
    QList<QQuickItem*> visibleItems() const;

    Tavrin::ViewWindow view_;
};

} // namespace Testing
