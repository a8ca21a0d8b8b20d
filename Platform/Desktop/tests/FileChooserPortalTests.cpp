/*
 * Runs FileChooserPortal against a fake desktop portal on a private session bus. SetUp opens a
 * "portal" server connection. publish() claims the portal's name and exports FakeFileChooser.
 * ask() starts a request through a factory for a separate "app" connection, then pumps the
 * scheduler and Qt events until the answer callback fires or ten seconds pass. FakeFileChooser
 * records each call and returns a request path built from the caller's unique name and
 * handle_token. After its reply, it emits Response on that path with its configured code and uris.
 */
#include "Platform/Desktop/FileChooserPortal.h"
#include "Platform/testing/PrivateSessionBus.h"
#include "Platform/testing/TestEnvironment.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace Platform;
using Outcome = FileChooserPortal::Outcome;

// The file chooser portal on a test bus: records each request and answers it on its request
// object as the real one does, with the files it was told to choose, or a cancel.
class FakeFileChooser : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    // One recorded call: the D-Bus method, the parent window string, the title, the options dict
    // and the request path returned for it.
    struct Asked {
        QString method, parent, title;
        QVariantMap options;
        QString handle;
    };
    std::vector<Asked> asked;
    // Response code sent in the Response signal. Per the tests below, 0 with uris gives Chosen, 1,
    // or 0 without uris, gives Cancelled, and 2 gives Unavailable.
    uint response = 0;
    QStringList uris;

public slots:
    QDBusObjectPath SaveFile(const QString& parent, const QString& title, const QVariantMap& options)
    {
        return answer("SaveFile", parent, title, options);
    }
    QDBusObjectPath OpenFile(const QString& parent, const QString& title, const QVariantMap& options)
    {
        return answer("OpenFile", parent, title, options);
    }

private:
    QDBusObjectPath answer(const QString& method, const QString& parent, const QString& title, const QVariantMap& options)
    {
        // The caller's unique name loses its leading colon and has its dots replaced, so ":1.42"
        // becomes "1_42".
        const QString sender = message().service().mid(1).replace('.', '_');
        // With sender 1_42 and token abc, the path ends in request/1_42/abc.
        const QString handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + options.value("handle_token").toString();
        asked.push_back({method, parent, title, options, handle});
        QDBusMessage signal = QDBusMessage::createSignal(handle, "org.freedesktop.portal.Request", "Response");
        // The results dict always carries uris, even when empty. With response 0 an empty list is
        // treated as a cancel.
        signal.setArguments({response, QVariantMap{{"uris", uris}}});
        // The answer follows the call's reply, as the user's choice would.
        QMetaObject::invokeMethod(this, [bus = connection(), signal] { bus.send(signal); }, Qt::QueuedConnection);
        return QDBusObjectPath(handle);
    }
};

namespace {

class FileChooserPortalTest : public Testing::AppTest {
protected:
    Testing::PrivateSessionBus bus;
    FakeFileChooser chooser;
    // Starts disconnected, with an empty name; SetUp replaces it with a live connection to the
    // private bus.
    QDBusConnection server{QString()};

    void SetUp() override
    {
        // Without a private bus daemon the test is skipped, not failed.
        if (!bus.isRunning())
            GTEST_SKIP() << qPrintable(bus.failure());
        server = bus.connect("portal");
    }
    void publish()
    {
        // Owning this well-known name is what makes the portal reachable. The unavailable test
        // leaves publish() out, so nobody owns it.
        ASSERT_TRUE(server.registerService("org.freedesktop.portal.Desktop"));
        ASSERT_TRUE(server.registerObject("/org/freedesktop/portal/desktop", &chooser, QDBusConnection::ExportAllSlots));
    }
    std::optional<FileChooserPortal::Answer> ask(const QString& method, const FileChooserPortal::Request& request,
                                                 bool withBus = true)
    {
        std::optional<FileChooserPortal::Answer> answer;
        // The context object lives only for this call, so any answer has to arrive inside the loop
        // below.
        QObject context;
        auto& b = bus;
        // The client gets a connection factory, not a connection. With withBus false, the factory
        // yields a disconnected QDBusConnection.
        FileChooserPortal::ask(method, request, [&b, withBus] { return withBus ? b.connect("app") : QDBusConnection(QString()); },
                               &context, [&](FileChooserPortal::Answer a) { answer = std::move(a); });
        EXPECT_FALSE(answer) << "the request returns before any answer";
        const QDeadlineTimer deadline(10000);
        // Pumps both the test scheduler and Qt events, 20 ms at a time, until an answer arrives or
        // 10 s pass.
        while (!answer && !deadline.hasExpired()) {
            scheduler.runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return answer;
    }
    static FileChooserPortal::Request saveRequest()
    {
        FileChooserPortal::Request request;
        // An X11 handle in the form windowHandle produces. The fake checks it arrives unchanged as
        // the parent argument.
        request.parentWindow = "x11:3a00007";
        request.title = "파일로 저장";
        request.suggestedName = "Tavrin_240501_093000_7.m4a";
        request.folder = "/home/user/문서";
        // The first filter has one glob and one MIME type, so two rules. The second has two globs,
        // so also two rules.
        request.filters = {{"M4A 오디오", {"*.m4a"}, {"audio/mp4"}}, {"오디오 파일", {"*.m4a", "*.wav"}, {}}};
        return request;
    }
};

} // namespace

TEST_F(FileChooserPortalTest, AnAnswerNamesTheChosenFileAndTheRequestCarriesNameFolderFiltersAndWindow)
{
    publish();
    // A percent-encoded file URI. The answer should give it back as a QUrl whose local file is the
    // decoded path.
    chooser.uris = {"file:///home/user/%EB%85%B9%EC%9D%8C.m4a"};
    const auto answer = ask("SaveFile", saveRequest());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, Outcome::Chosen);
    ASSERT_EQ(answer->files.size(), 1);
    EXPECT_EQ(answer->files[0].toLocalFile(), "/home/user/녹음.m4a");

    ASSERT_EQ(chooser.asked.size(), 1u);
    const FakeFileChooser::Asked& asked = chooser.asked[0];
    EXPECT_EQ(asked.method, "SaveFile");
    EXPECT_EQ(asked.parent, "x11:3a00007");
    EXPECT_EQ(asked.title, "파일로 저장");
    EXPECT_EQ(asked.options.value("current_name").toString(), "Tavrin_240501_093000_7.m4a");
    EXPECT_EQ(asked.options.value("current_folder").toByteArray(), QByteArray("/home/user/문서") + '\0')
        << "a NUL-terminated byte string";
    // The client generates the token, so only its prefix is fixed.
    EXPECT_TRUE(asked.options.value("handle_token").toString().startsWith("tavrin"));
    QList<PortalFilter> filters;
    // Filters travel as a(sa(us)) and are decoded with PortalFilter's streaming operator. Rule
    // kind 0 is a glob and kind 1 a MIME type.
    asked.options.value("filters").value<QDBusArgument>() >> filters;
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].name, "M4A 오디오");
    ASSERT_EQ(filters[0].rules.size(), 2);
    EXPECT_EQ(filters[0].rules[0].kind, 0u);
    EXPECT_EQ(filters[0].rules[0].pattern, "*.m4a");
    EXPECT_EQ(filters[0].rules[1].kind, 1u);
    EXPECT_EQ(filters[0].rules[1].pattern, "audio/mp4");
    EXPECT_EQ(filters[1].rules.size(), 2);
    PortalFilter current;
    // The current filter is the request's first filter.
    asked.options.value("current_filter").value<QDBusArgument>() >> current;
    EXPECT_EQ(current.name, "M4A 오디오");
}

TEST_F(FileChooserPortalTest, ACancelOrAnEmptyAnswerIsACancel)
{
    publish();
    // Response 1, and a success with no uris, both count as a cancel.
    for (const auto& [response, uris] : std::vector<std::pair<uint, QStringList>>{{1, {}}, {0, {}}}) {
        chooser.response = response;
        chooser.uris = uris;
        const auto answer = ask("SaveFile", saveRequest());
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->outcome, Outcome::Cancelled) << response;
        EXPECT_TRUE(answer->files.isEmpty());
    }
    // Ended another way (the portal's own failure): the app's own dialog takes over.
    chooser.response = 2;
    const auto answer = ask("SaveFile", saveRequest());
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, Outcome::Unavailable);
}

TEST_F(FileChooserPortalTest, OpenFileAsksForSeveralFiles)
{
    publish();
    chooser.uris = {"file:///tmp/a.m4a", "file:///tmp/b.wav"};
    FileChooserPortal::Request request = saveRequest();
    request.suggestedName.clear();
    // multiple is set and the suggested name is cleared, so the options should carry multiple and
    // leave out current_name.
    request.multiple = true;
    const auto answer = ask("OpenFile", request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->files, (QList<QUrl>{QUrl("file:///tmp/a.m4a"), QUrl("file:///tmp/b.wav")}));
    EXPECT_EQ(chooser.asked.at(0).method, "OpenFile");
    EXPECT_TRUE(chooser.asked.at(0).options.value("multiple").toBool());
    EXPECT_FALSE(chooser.asked.at(0).options.contains("current_name"));
}

TEST_F(FileChooserPortalTest, WithoutAPortalOrABusTheChooserIsUnavailable)
{
    // Captures stderr to check the console line that explains why the portal is not used.
    Testing::StderrCapture console;
    auto answer = ask("SaveFile", saveRequest()); // nothing owns the portal's name on this bus
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, Outcome::Unavailable);
    EXPECT_TRUE(console.text().contains("No desktop file chooser: ")) << qPrintable(console.text());
    // This time the factory hands back a disconnected connection.
    answer = ask("SaveFile", saveRequest(), false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, Outcome::Unavailable);
}

TEST(FileChooserPortalWindow, OnlyAnX11WindowHasAHandle)
{
    // The native id is written as lowercase hex without a prefix, so 0x3a00007 gives x11:3a00007.
    // Other platforms and a zero id give an empty handle.
    EXPECT_EQ(FileChooserPortal::windowHandle(0x3a00007, "xcb"), "x11:3a00007");
    EXPECT_EQ(FileChooserPortal::windowHandle(0x3a00007, "wayland"), "");
    EXPECT_EQ(FileChooserPortal::windowHandle(0x3a00007, "offscreen"), "");
    EXPECT_EQ(FileChooserPortal::windowHandle(0, "xcb"), "");
}

#include "FileChooserPortalTests.moc"
