/*
 * Checks the app's embedded translations: that each English file loads, that installing English or
 * Korean through AppLanguage translates both app and Qt texts, and that tests with no language see
 * the Korean source texts. InstalledLanguage installs a language for one test and removes the
 * translators it added when it goes out of scope, so tests do not depend on their order.
 */
#include "Tavrin/Config/AppLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Installs a language for one test and takes it away again: the other tests see Korean.
class InstalledLanguage {
public:
    // before_ is declared first, so the snapshot of existing translators is taken before install
    // adds any.
    explicit InstalledLanguage(AppLanguage::Language language)
        : before_(QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)),
          loaded_(AppLanguage::of(language).install(*QCoreApplication::instance()))
    {
    }
    ~InstalledLanguage()
    {
        // Only translators added since construction are deleted, and the default locale goes back
        // to the system one, leaving the app as it was.
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly))
            if (!before_.contains(translator))
                delete translator;
        QLocale::setDefault(QLocale::system());
    }
    // The files install reported loading, used to count the embedded ones.
    const QStringList& loaded() const { return loaded_; }

private:
    QList<QTranslator*> before_;
    QStringList loaded_;
};

struct Text {
    const char* context;
    const char* korean;
    const char* english;
};

// One text of each feature's translations, as the app's window shows it.
const Text texts[] = {
    {"ContentView", "보관함", "Archive"},
    {"Main", "확인", "OK"},
    {"AuthenticationView", "비밀번호 입력", "Enter passcode"},
    {"RelockDelay", "5분 후", "5 min"},
    {"SettingsView", "일반", "General"},
    {"FprintdContext", "등록된 지문이 없습니다.", "No fingerprints are enrolled."},
    {"Prefs::PreferencesStatus", "변경 사항을 저장하지 못했습니다. 저장 공간을 확인해주세요.",
     "Changes could not be saved. Check the free disk space."},
};

// Korean texts are the source keys, so with no translation the Korean text comes back unchanged.
QString translated(const Text& text) { return QCoreApplication::translate(text.context, text.korean); }

TEST(TranslationTest, EveryEmbeddedTranslationLoads)
{
    const QStringList files = QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("*.qm")}, QDir::Files);
    EXPECT_TRUE(files.contains(QStringLiteral("tavrin_app_en.qm"))) << files.join(u' ').toStdString();
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        // Each file must be a Tavrin English file, load, hold entries and report English as its
        // language.
        EXPECT_TRUE(file.startsWith(u"tavrin_") && file.endsWith(u"_en.qm"));
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/i18n/") + file));
        EXPECT_FALSE(translator.isEmpty());
        EXPECT_EQ(translator.language(), QStringLiteral("en"));
    }
}

TEST(TranslationTest, EnglishTranslatesTheAppAndQt)
{
    const InstalledLanguage english(AppLanguage::Language::English);
    for (const Text& text : texts)
        EXPECT_EQ(translated(text), QString::fromUtf8(text.english)) << text.context << " " << text.korean;
    EXPECT_EQ(QLocale().language(), QLocale::English);
    // Only the app's own files are counted, so Qt translations loaded alongside do not change the
    // count; it must match every embedded English file.
    const auto embedded = std::count_if(english.loaded().begin(), english.loaded().end(),
                                        [](const QString& file) { return file.startsWith(u":/i18n/tavrin_"); });
    EXPECT_EQ(embedded, QDir(QStringLiteral(":/i18n")).entryList({QStringLiteral("*_en.qm")}).size());
}

TEST(TranslationTest, EnglishCountsWithPluralForms)
{
    const InstalledLanguage english(AppLanguage::Language::English);
    // One and thirty select the singular and plural forms of the same source text.
    EXPECT_EQ(QCoreApplication::translate("AuthenticationView", "%n초 후에 다시 시도하세요.", nullptr, 1), QStringLiteral("Try again in 1 second."));
    EXPECT_EQ(QCoreApplication::translate("AuthenticationView", "%n초 후에 다시 시도하세요.", nullptr, 30), QStringLiteral("Try again in 30 seconds."));
}

TEST(TranslationTest, KoreanKeepsTheSourceTextsAndTranslatesQt)
{
    const InstalledLanguage korean(AppLanguage::Language::Korean);
    for (const Text& text : texts)
        EXPECT_EQ(translated(text), QString::fromUtf8(text.korean)) << text.context;
    EXPECT_EQ(QLocale().language(), QLocale::Korean);
    // Qt's own texts (dialog buttons) speak Korean too.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("취소"));
}

TEST(TranslationTest, TestsSeeKoreanWithoutALanguage)
{
    // Runs with no language installed, so it passes only if earlier tests removed what they
    // installed.
    for (const Text& text : texts)
        EXPECT_EQ(translated(text), QString::fromUtf8(text.korean)) << text.context;
}

} // namespace
