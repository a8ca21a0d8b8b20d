#include "Tavrin/Settings/MailView.h"

#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QString expectedBody = "[문의 기초정보]\n기기정보 : <기종을 입력해주세요.>\niOS 버전 : 17.4.1\n앱 버전 : 1.2(7)\n"
                             "추가정보 :\n\n\n문의사항 내용 :\n\n스크린샷 :";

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
    EXPECT_EQ(MailView::makeBody(QVariantMap{{"CFBundleShortVersionString", "1.2"}, {"CFBundleVersion", "7"}}, "17.4.1"),
              expectedBody);
    QString missing = expectedBody;
    missing.replace("1.2(7)", "N/A(N/A)");
    EXPECT_EQ(MailView::makeBody(QVariantMap{}, "17.4.1"), missing);
    EXPECT_EQ(MailView::makeBody(std::nullopt, "17.4.1"), missing);
    EXPECT_EQ(MailView::makeBody(QVariantMap{{"CFBundleShortVersionString", qint64(3)}}, "17.4.1"), missing);
    EXPECT_FALSE(expectedBody.endsWith('\n'));
}

TEST(MailViewBody, TheMailtoLinkDecodesBackToTheSameMessage)
{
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
        [](MailView& mail) {
            mail.openUrl = [](const QUrl&) { return false; };
            mail.send();
        },
    };
    QUrl opened;
    for (const auto& outcome : outcomes) {
        isShowing = true;
        writes = 0;
        MailView mail(binding());
        mail.openUrl = [&](const QUrl& url) {
            opened = url;
            return true;
        };
        EXPECT_EQ(mail.subject(), "[Tavrin] 문의 사항");
        outcome(mail);
        EXPECT_FALSE(isShowing);
        EXPECT_EQ(writes, 1);
    }
    EXPECT_EQ(opened.scheme(), "mailto");
    EXPECT_EQ(QDir(home.dataHome() + "/tavrin/drafts").entryList(QDir::Files).size(), 1);
}
