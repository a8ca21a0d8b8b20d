/*
 * Checks that `AppLanguage::fromEnvironment` picks the expected language, code and locale
 * territory for a table of environments. Each environment is served from a map through the
 * callback. The cases cover LANGUAGE lists, the order LC_ALL, LC_MESSAGES, LANG, and unsupported
 * or C locales. They also cover modifiers, case and empty values.
 */
#include "Tavrin/Config/AppLanguage.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Language = AppLanguage::Language;

// One row of the table: a label shown on failure, the variables that are set, and the language and
// territory expected.
struct Case {
    const char* what;
    std::map<std::string, QString> environment;
    Language language;
    QLocale::Territory territory;
};

// Names that are absent from the map read as an empty QString, which is how the Environment
// callback reports an unset variable.
AppLanguage chosen(const std::map<std::string, QString>& environment)
{
    return AppLanguage::fromEnvironment([&](const char* name) {
        const auto found = environment.find(name);
        return found == environment.end() ? QString() : found->second;
    });
}

TEST(AppLanguageTest, IsChosenFromTheDesktopsLanguage)
{
    // An empty value counts as unset ("an empty LC_ALL is unset"), but a set "C" still decides and
    // gives Korean. The "upper case" row relies on `languagePart` lowering the case.
    const Case cases[] = {
        {"nothing set", {}, Language::Korean, QLocale::SouthKorea},
        {"English LANG", {{"LANG", "en_US.UTF-8"}}, Language::English, QLocale::UnitedStates},
        {"British LANG keeps its country", {{"LANG", "en_GB.UTF-8"}}, Language::English, QLocale::UnitedKingdom},
        {"bare en", {{"LANG", "en"}}, Language::English, QLocale::UnitedStates},
        {"Korean LANG", {{"LANG", "ko_KR.UTF-8"}}, Language::Korean, QLocale::SouthKorea},
        {"another language", {{"LANG", "de_DE.UTF-8"}}, Language::Korean, QLocale::SouthKorea},
        {"C", {{"LANG", "C"}}, Language::Korean, QLocale::SouthKorea},
        {"POSIX", {{"LANG", "POSIX"}}, Language::Korean, QLocale::SouthKorea},
        {"C.UTF-8", {{"LANG", "C.UTF-8"}}, Language::Korean, QLocale::SouthKorea},
        {"a modifier", {{"LANG", "en_IE@euro"}}, Language::English, QLocale::Ireland},
        {"not a prefix of a longer name", {{"LANG", "eng"}}, Language::Korean, QLocale::SouthKorea},
        {"LC_MESSAGES before LANG", {{"LC_MESSAGES", "en_US.UTF-8"}, {"LANG", "ko_KR.UTF-8"}}, Language::English, QLocale::UnitedStates},
        {"LC_ALL before LC_MESSAGES", {{"LC_ALL", "ko_KR.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, Language::Korean, QLocale::SouthKorea},
        {"a set C before an English LANG", {{"LC_ALL", "C"}, {"LANG", "en_US.UTF-8"}}, Language::Korean, QLocale::SouthKorea},
        {"an empty LC_ALL is unset", {{"LC_ALL", ""}, {"LANG", "en_US.UTF-8"}}, Language::English, QLocale::UnitedStates},
        {"LANGUAGE before the locale", {{"LANGUAGE", "ko"}, {"LANG", "en_US.UTF-8"}}, Language::Korean, QLocale::SouthKorea},
        {"LANGUAGE English over a Korean locale", {{"LANGUAGE", "en_US"}, {"LC_ALL", "ko_KR.UTF-8"}}, Language::English, QLocale::UnitedStates},
        {"first supported entry of LANGUAGE", {{"LANGUAGE", "de:fr:en_GB:ko"}}, Language::English, QLocale::UnitedKingdom},
        {"empty entries of LANGUAGE", {{"LANGUAGE", "::ko:en"}}, Language::Korean, QLocale::SouthKorea},
        {"no supported entry in LANGUAGE falls to the locale", {{"LANGUAGE", "de:fr"}, {"LANG", "en_US.UTF-8"}}, Language::English, QLocale::UnitedStates},
        {"upper case", {{"LANG", "EN_US"}}, Language::English, QLocale::UnitedStates},
    };
    // SCOPED_TRACE adds the case's label to every failing expectation inside the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AppLanguage language = chosen(c.environment);
        EXPECT_EQ(language.language(), c.language);
        // The code is checked against the expected language rather than stored per row, because it
        // follows from the language alone.
        EXPECT_EQ(language.code(), c.language == Language::English ? QStringLiteral("en") : QStringLiteral("ko"));
        EXPECT_EQ(language.locale().language(), c.language == Language::English ? QLocale::English : QLocale::Korean);
        // The territory is what tells `localeFor` keeping the entry's country (en_GB, en_IE) apart
        // from using the default one.
        EXPECT_EQ(language.locale().territory(), c.territory);
    }
}

} // namespace
