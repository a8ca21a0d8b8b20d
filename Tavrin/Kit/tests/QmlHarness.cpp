/*
 * Drives a loaded QML view the way a test needs. load resolves a name or URL into the wrapped
 * window, and visibleItems walks the visible item tree depth first. Every finder scans that list
 * in order and returns the first match, or all of them. Input goes to the window as synthesized
 * mouse events at scene points mapped from item coordinates, or as key events for typed text.
 * Accessibility queries go through each item's accessible interface, so a view must be loaded
 * first.
 */
#include "Tavrin/Kit/tests/QmlHarness.h"

#include "Tavrin/Kit/QmlSetup.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QtTest/QTest>

namespace Testing {

namespace {

// Pre-order walk: a parent is appended before its children, so finders return the outermost match.
// A hidden item cuts off its whole subtree, even children that are themselves visible.
void collect(QQuickItem* item, QList<QQuickItem*>& items)
{
    if (!item->isVisible())
        return;
    items.append(item);
    for (QQuickItem* child : item->childItems())
        collect(child, items);
}

QPoint scenePoint(QQuickItem* item, QPointF local)
{
    return item->mapToScene(local).toPoint();
}

} // namespace

bool QmlHarness::load(const QString& fileOrUrl, const QVariantMap& initialProperties, QSize size)
{
    // A colon marks a URL such as qrc: or file:, while a bare name like "SymbolImage.qml" goes
    // through QmlSetup::viewUrl. Because of the short-circuit, the window is shown only when the
    // load succeeded.
    const QUrl url = fileOrUrl.contains(':') ? QUrl(fileOrUrl) : Tavrin::QmlSetup::viewUrl(fileOrUrl);
    return view_.load(url, initialProperties, size) && view_.show();
}

QList<QQuickItem*> QmlHarness::visibleItems() const
{
    // Tells the controls a screen reader is there, as on a real display: Qt Quick Controls,
    // labels included, then expose their roles and names. Offscreen nobody else would.
    QAccessible::setActive(true);
    QList<QQuickItem*> items;
    // Before a view is loaded there is no window, and the list stays empty.
    if (window())
        collect(window()->contentItem(), items);
    return items;
}

QQuickItem* QmlHarness::findByObjectName(const QString& objectName) const
{
    for (QQuickItem* item : visibleItems())
        if (item->objectName() == objectName)
            return item;
    return nullptr;
}

QQuickItem* QmlHarness::findByText(const QString& text) const
{
    for (QQuickItem* item : visibleItems())
        if (item->property("text").toString() == text)
            return item;
    return nullptr;
}

QQuickItem* QmlHarness::findAccessible(const QString& name, std::optional<QAccessible::Role> role) const
{
    const QList<QQuickItem*> found = findAllAccessible(name, role);
    return found.isEmpty() ? nullptr : found.first();
}

QList<QQuickItem*> QmlHarness::findAllAccessible(const QString& name, std::optional<QAccessible::Role> role) const
{
    QList<QQuickItem*> found;
    for (QQuickItem* item : visibleItems()) {
        // An item with no interface, or one marked invisible, has no role and is left out even
        // when no role is asked for. When a role is given, both name and role must match.
        if (accessibleName(item) == name && accessibleRole(item) && (!role || *accessibleRole(item) == *role))
            found.append(item);
    }
    return found;
}

QString QmlHarness::accessibleName(QQuickItem* item)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(item);
    return interface ? interface->text(QAccessible::Name) : QString();
}

std::optional<QAccessible::Role> QmlHarness::accessibleRole(QQuickItem* item)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(item);
    if (!interface || interface->state().invisible)
        return std::nullopt;
    return interface->role();
}

QStringList QmlHarness::accessibleActions(QQuickItem* item)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(item);
    return interface && interface->actionInterface() ? interface->actionInterface()->actionNames() : QStringList();
}

bool QmlHarness::accessibleAction(QQuickItem* item, const QString& action)
{
    // Checking the action list first also covers an item with no interface or no action interface,
    // so the chained calls below are reached only when both exist.
    if (!accessibleActions(item).contains(action))
        return false;
    QAccessible::queryAccessibleInterface(item)->actionInterface()->doAction(action);
    return true;
}

void QmlHarness::tap(QQuickItem* item, std::optional<QPointF> at)
{
    // The default is the centre: a 100 by 40 item is tapped at (50, 20) in its own coordinates,
    // then rounded to whole window pixels.
    const QPoint point = scenePoint(item, at.value_or(QPointF(item->width() / 2, item->height() / 2)));
    QTest::mouseClick(window(), Qt::LeftButton, Qt::NoModifier, point);
}

void QmlHarness::drag(QQuickItem* item, QPointF from, QPointF to, int steps)
{
    // Scene points are fixed at the start: the item may move with the drag.
    const QPointF start = item->mapToScene(from);
    const QPointF end = item->mapToScene(to);
    QTest::mousePress(window(), Qt::LeftButton, Qt::NoModifier, start.toPoint());
    for (int step = 1; step <= steps; ++step)
        QTest::mouseMove(window(), (start + (end - start) * step / steps).toPoint());
    QTest::mouseRelease(window(), Qt::LeftButton, Qt::NoModifier, end.toPoint());
}

void QmlHarness::typeText(const QString& text)
{
    for (const QChar character : text) {
        // Key_unknown carrying the character as text lets the receiving item insert it, whatever
        // key would type it. Each character gets its own press and release.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(window(), &press);
        QCoreApplication::sendEvent(window(), &release);
    }
}

bool QmlHarness::waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    // Spins the event loop while polling, so pending frames and queued work advance. Returns false
    // when timeoutMs passes without the condition becoming true.
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace Testing
