/*
 * Tests ColorSchemePortal against a fake settings portal exported on a private session bus. The
 * fixture can publish FakeSettingsPortal under the portal service name and object path, then
 * builds a reader whose connection factory opens an "app" connection or an unconnected one. It
 * pumps the scheduler and the event loop until the reader reports it has settled. The tests check
 * the scheme read at start, the reaction to SettingChanged signals, the Light fallback when
 * nothing answers, and the static mapping in schemeFor.
 */
#include "Platform/Desktop/ColorSchemePortal.h"
#include "Platform/testing/PrivateSessionBus.h"
#include "Platform/testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMetaType>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace Platform;
using Scheme = ColorSchemePortal::Scheme;

// The settings portal on a test bus: answers Read as the real one does (the value wrapped in a
// second variant), or with an error for a setting it does not have, and emits SettingChanged.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Left empty, Read answers with a NotFound error instead of a value, so the reader meets the
    // portal's missing-setting path.
    std::optional<uint> colorScheme;
    // Read appends "namespace key" on every call, so tests can count the reads and check which
    // setting was asked for.
    QStringList reads;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key)
    {
        reads.append(nameSpace + " " + key);
        // Only the exact appearance namespace and color-scheme key with a set value get an answer.
        // Anything else gets an error reply, and the empty value returned after sendErrorReply is
        // not sent.
        if (nameSpace != "org.freedesktop.appearance" || key != "color-scheme" || !colorScheme) {
            sendErrorReply("org.freedesktop.portal.Error.NotFound", "Requested setting not found");
            return {};
        }
        // The outer QDBusVariant is the method's reply, and the inner one holds the uint, so the
        // reader has to unwrap twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*colorScheme)));
    }
signals:
    // change() emits this, and ExportAllSignals in publishPortal puts it on the bus for the reader
    // to receive.
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

namespace {

class ColorSchemePortalTest : public Testing::AppTest {
protected:
    Testing::PrivateSessionBus bus;
    FakeSettingsPortal portal;
    // Starts as an unconnected connection; SetUp replaces it with the "portal" connection once the
    // bus is known to run.
    QDBusConnection server{QString()};
    std::unique_ptr<ColorSchemePortal> reader;
    std::vector<Scheme> changes;

    void SetUp() override
    {
        // If the private bus could not start, every test in this fixture is skipped with the bus's
        // reason instead of failing.
        if (!bus.isRunning())
            GTEST_SKIP() << qPrintable(bus.failure());
        server = bus.connect("portal");
    }
    void publishPortal()
    {
        // Only tests that call this have a portal; without it the service name has no owner and
        // Read cannot reach anything.
        ASSERT_TRUE(server.registerService("org.freedesktop.portal.Desktop"));
        ASSERT_TRUE(server.registerObject("/org/freedesktop/portal/desktop", &portal,
                                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    }
    void startReader(bool withBus = true)
    {
        auto& b = bus;
        // The reader calls the factory itself; with withBus false it gets an unconnected
        // QDBusConnection, standing for a missing session bus. Assigning a new reader destroys the
        // previous one, while `changes` keeps collecting across readers.
        reader = std::make_unique<ColorSchemePortal>([&b, withBus] { return withBus ? b.connect("app") : QDBusConnection(QString()); });
        QObject::connect(reader.get(), &ColorSchemePortal::schemeChanged, [this](Scheme scheme) { changes.push_back(scheme); });
        reader->start();
        // start() must only begin the read, because the reply can arrive only after the event loop
        // runs.
        EXPECT_FALSE(reader->isSettled()) << "start() returns before the bus is reached";
        ASSERT_TRUE(waitFor([this] { return reader->isSettled(); })) << "no answer, and no end to waiting for one";
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        // Caps the wait at ten seconds; each pass runs queued scheduler work and then handles
        // events for up to 20 ms before checking again.
        const QDeadlineTimer deadline(10000);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            scheduler.runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    void change(const QString& nameSpace, const QString& key, const QVariant& value)
    {
        emit portal.SettingChanged(nameSpace, key, QDBusVariant(value));
    }
};

} // namespace

TEST_F(ColorSchemePortalTest, TheSchemeAtStartIsThePortalsDarkOnlyForOne)
{
    publishPortal();
    // Each pair is a portal value and the scheme expected from it; std::nullopt makes Read fail.
    // For example, 7 is not 1, so it ends as Light.
    const std::vector<std::pair<std::optional<uint>, Scheme>> cases = {
        {1u, Scheme::Dark}, {2u, Scheme::Light}, {0u, Scheme::Light}, {7u, Scheme::Light}, {std::nullopt, Scheme::Light}};
    for (const auto& [value, expected] : cases) {
        portal.colorScheme = value;
        startReader();
        EXPECT_EQ(reader->scheme(), expected) << (value ? int(*value) : -1);
    }
    // Five cases start five readers, and the five recorded reads show each reader reads once at
    // start.
    EXPECT_EQ(portal.reads.size(), 5);
    EXPECT_EQ(portal.reads.value(0), "org.freedesktop.appearance color-scheme");
}

TEST_F(ColorSchemePortalTest, FollowsTheDesktopWithoutARestart)
{
    publishPortal();
    portal.colorScheme = 1;
    startReader();
    ASSERT_EQ(reader->scheme(), Scheme::Dark);
    // The scheme read at start is announced once through schemeChanged before any signal arrives.
    ASSERT_EQ(changes, std::vector<Scheme>{Scheme::Dark});

    // Other settings, and other namespaces' color-scheme, change nothing.
    change("org.freedesktop.appearance", "accent-color", QVariant::fromValue(2u));
    change("org.gnome.desktop.interface", "color-scheme", QVariant::fromValue(2u));
    // Only this signal should flip the scheme; the final list proves the two signals before it
    // emitted nothing.
    change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(2u));
    ASSERT_TRUE(waitFor([this] { return reader->scheme() == Scheme::Light; }));
    change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(1u));
    ASSERT_TRUE(waitFor([this] { return reader->scheme() == Scheme::Dark; }));
    change("org.freedesktop.appearance", "color-scheme", QVariant::fromValue(0u));
    ASSERT_TRUE(waitFor([this] { return reader->scheme() == Scheme::Light; }));
    // One entry for the Dark read at start, then one for each matching change.
    EXPECT_EQ(changes, (std::vector<Scheme>{Scheme::Dark, Scheme::Light, Scheme::Dark, Scheme::Light}));
}

TEST_F(ColorSchemePortalTest, WithoutAPortalOrABusTheSchemeIsLight)
{
    // No portal is published, so Read finds no service, yet the reader still settles.
    startReader(); // nothing answers on this bus
    EXPECT_EQ(reader->scheme(), Scheme::Light);
    startReader(false);
    EXPECT_EQ(reader->scheme(), Scheme::Light);
    // Both fallbacks leave schemeChanged silent, whereas a Dark start emitted once.
    EXPECT_TRUE(changes.empty());
}

TEST(ColorSchemePortalValue, OnlyTheNumberOneIsDarkHoweverItIsWrapped)
{
    // Two QDBusVariant layers around uint 1, as the portal's Read reply carries it.
    const QVariant nested = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u))));
    EXPECT_EQ(ColorSchemePortal::schemeFor(nested), Scheme::Dark);
    EXPECT_EQ(ColorSchemePortal::schemeFor(QVariant::fromValue(1u)), Scheme::Dark);
    // A signed int 1 counts as well as an unsigned one.
    EXPECT_EQ(ColorSchemePortal::schemeFor(QVariant::fromValue(1)), Scheme::Dark);
    EXPECT_EQ(ColorSchemePortal::schemeFor(QVariant::fromValue(2u)), Scheme::Light);
    // The text "1" is not converted to a number, so it stays Light.
    EXPECT_EQ(ColorSchemePortal::schemeFor(QVariant(QStringLiteral("1"))), Scheme::Light);
    EXPECT_EQ(ColorSchemePortal::schemeFor(QVariant()), Scheme::Light);
    EXPECT_EQ(ColorSchemePortal::schemeFor(QVariant(-1)), Scheme::Light);
}

#include "ColorSchemePortalTests.moc"
