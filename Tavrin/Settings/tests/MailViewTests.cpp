/*
 * Tests MailView: the fixed support-mail template with its version and model fallbacks, the mailto
 * link's encoding round trip, and how the composer closes. MailViewTest's binding stands in for
 * the page's showing flag and counts each write, so a test can check that an outcome closes the
 * composer with exactly one write. openUrl is replaced so no real mail program starts; holding on
 * to its completion lets a test choose when and how the hand-off ends.
 */
#include "Tavrin/Settings/MailView.h"

#include "Platform/Desktop/SystemIdentity.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

// With no known model the device line keeps its placeholder text, and the body ends without a
// newline.
const QString expectedBody = "[문의 기초정보]\n기기정보 : <기종을 입력해주세요.>\nOS 버전 : Debian GNU/Linux 12 (bookworm)\n"
                             "앱 버전 : 1.2(7)\n추가정보 :\n\n\n문의사항 내용 :\n\n스크린샷 :";
const QString systemName = "Debian GNU/Linux 12 (bookworm)";

class MailViewTest : public Testing::AppTest {
protected:
    MailView::Binding binding()
    {
        return {[this] { return isShowing; }, [this](bool value) {
                    isShowing = value;
                    ++writes;
                }};
    }
    bool isShowing = true;
    int writes = 0;
};

} // namespace

TEST(MailViewBody, CarriesTheVersionsOrNotAvailable)
{
    // The two bundle keys join as short version and build number: "1.2" and "7" give "1.2(7)".
    const QVariantMap info{{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "7"}};
    EXPECT_EQ(MailView::makeBody(info, std::nullopt, systemName), expectedBody);
    QString missing = expectedBody;
    missing.replace("1.2(7)", "N/A(N/A)");
    EXPECT_EQ(MailView::makeBody(QVariantMap{}, std::nullopt, systemName), missing);
    EXPECT_EQ(MailView::makeBody(std::nullopt, std::nullopt, systemName), missing);
    // A version that is not a string is treated like a missing key.
    EXPECT_EQ(MailView::makeBody(QVariantMap{{"CFBundleShortVersionString", qint64(3)}}, std::nullopt, systemName), missing);
    EXPECT_FALSE(expectedBody.endsWith('\n'));
}

TEST(MailViewBody, NamesTheComputerWhenItsModelIsKnown)
{
    const QString body = MailView::makeBody(QVariantMap{}, QString("LENOVO 20XW0026GE"), systemName);
    EXPECT_TRUE(body.startsWith("[문의 기초정보]\n기기정보 : LENOVO 20XW0026GE\nOS 버전 : " + systemName + "\n앱 버전 : N/A(N/A)\n"))
        << qPrintable(body);
}

TEST(MailViewBody, TheRealBodyNamesThisSystemAndNoPhone)
{
    // The binding is constant and its setter does nothing, since only the body is read.
    MailView mail({[] { return true; }, [](bool) {}});
    const QString body = mail.body();
    EXPECT_TRUE(body.contains("\nOS 버전 : " + Platform::SystemIdentity::current().systemName + "\n앱 버전 : ")) << qPrintable(body);
    EXPECT_FALSE(body.contains("iOS"));
}

TEST(MailViewBody, TheMailtoLinkDecodesBackToTheSameMessage)
{
    // Appending " & =?#%" checks that characters which would split or end a query are encoded and
    // decode back unchanged.
    const QUrl link = MailView::mailtoUrl({"support@tavrin.example"}, "[Tavrin] 문의 사항", expectedBody + " & =?#%");
    ASSERT_TRUE(link.isValid());
    EXPECT_EQ(link.scheme(), "mailto");
    EXPECT_EQ(link.path(), "support@tavrin.example");
    const QUrlQuery query(link);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded), "[Tavrin] 문의 사항");
    EXPECT_EQ(query.queryItemValue("body", QUrl::FullyDecoded), expectedBody + " & =?#%");
}

TEST_F(MailViewTest, EveryOutcomeClosesTheComposerExactlyOnce)
{
    std::vector<std::function<void(MailView&)>> outcomes = {
        [](MailView& mail) { mail.cancel(); },
        [](MailView& mail) { mail.saveDraft(); },
        [](MailView& mail) { mail.send(); },
    };
    QUrl opened;
    for (const auto& outcome : outcomes) {
        isShowing = true;
        writes = 0;
        MailView mail(binding());
        // Completing at once with no error stands for a mail program that took the message.
        mail.openUrl = [&](const QUrl& url, Platform::DesktopServices::Completion done) {
            opened = url;
            done(std::nullopt);
        };
        EXPECT_EQ(mail.subject(), "[Tavrin] 문의 사항");
        outcome(mail);
        // Running pending work lets any close that was scheduled happen before the checks.
        scheduler.runPending();
        EXPECT_FALSE(isShowing);
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(mail.errorMessage(), "");
    }
    EXPECT_EQ(opened.scheme(), "mailto");
    EXPECT_EQ(QDir(home.dataHome() + "/tavrin/drafts").entryList(QDir::Files).size(), 1);
}

// No mail program took the message: the composer stays with a message, and what was typed is in a
// draft. A send still under way is not sent twice.
TEST_F(MailViewTest, AFailedHandOffKeepsTheComposerOpenAndSavesTheDraft)
{
    struct Case {
        const char* name;
        bool draftFolderBlocked;
        QString message;
    };
    const Case cases[] = {
        {"draft saved", false, "메일 프로그램을 열 수 없습니다. 작성한 내용은 임시 저장했습니다."},
        {"draft not saved either", true, "메일 프로그램을 열 수 없습니다. 임시 저장도 하지 못했습니다."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        isShowing = true;
        writes = 0;
        const QString drafts = home.dataHome() + "/tavrin/drafts";
        // Clearing the drafts left by the previous case means the count below sees only this
        // case's draft.
        QDir(drafts).removeRecursively();
        QDir().mkpath(home.dataHome() + "/tavrin");
        if (test.draftFolderBlocked) {
            // A plain file at the drafts path keeps the folder from being created, so saving the
            // draft fails.
            QFile blocker(drafts);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }
        MailView mail(binding());
        Platform::DesktopServices::Completion pending;
        int handOffs = 0;
        // The completion is kept but not called, so the send stays under way.
        mail.openUrl = [&](const QUrl&, Platform::DesktopServices::Completion done) {
            ++handOffs;
            pending = std::move(done);
        };
        mail.setBody(mail.body() + "\n앱이 멈춰요");
        mail.send();
        EXPECT_TRUE(mail.isSending());
        // A second send while the first is under way must not hand the message off again.
        mail.send();
        EXPECT_EQ(handOffs, 1);

        Testing::StderrCapture console;
        // Calling the stored completion with a message stands for the hand-off failing.
        pending(QStringLiteral("xdg-open found no handler (exit status 3)"));
        scheduler.runPending();
        EXPECT_TRUE(isShowing) << "the composer stays";
        EXPECT_EQ(writes, 0);
        EXPECT_FALSE(mail.isSending());
        EXPECT_EQ(mail.errorMessage(), test.message);
        EXPECT_TRUE(console.text().startsWith("No mail handler accepted the support mail: xdg-open found no handler"))
            << console.text().toStdString();
        if (test.draftFolderBlocked) {
            // Removing the blocking file lets the next case create the drafts folder.
            QFile::remove(drafts);
            continue;
        }
        const QStringList saved = QDir(drafts).entryList(QDir::Files);
        ASSERT_EQ(saved.size(), 1);
        QFile draft(drafts + "/" + saved.first());
        ASSERT_TRUE(draft.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(draft.readAll()).contains("앱이 멈춰요"));

        // A later send that goes through closes it as usual.
        mail.openUrl = [](const QUrl&, Platform::DesktopServices::Completion done) { done(std::nullopt); };
        // The new openUrl completes with no error, so this send should close the composer with one
        // write.
        mail.send();
        EXPECT_FALSE(isShowing);
        EXPECT_EQ(writes, 1);
    }
}
