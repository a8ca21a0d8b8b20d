/*
 * Picks the app's language from the locale variables of the environment and turns it into a
 * language and a QLocale. It can then install the matching translators for the run.
 * `fromEnvironment` reads variables only through the callback it is given, so tests can pass a
 * made-up environment. `install` sets the default locale first and then loads the app's own
 * catalogues, followed by Qt's catalogues.
 */
#include "AppLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <optional>

namespace {

// "en", "en_US.UTF-8", "en@euro": the language part of a locale name.
QString languagePart(const QString& entry)
{
    // Counts the leading letters only. "en_US.UTF-8" gives "en", "C.UTF-8" gives "c", and "eng"
    // stays "eng", so a longer name never matches "en".
    qsizetype end = 0;
    while (end < entry.size() && entry.at(end).isLetter())
        ++end;
    return entry.left(end).toLower();
}

// Only "en" and "ko" are recognised. None tells the LANGUAGE loop to try its next entry.
std::optional<AppLanguage::Language> supported(const QString& entry)
{
    const QString language = languagePart(entry);
    if (language == u"en")
        return AppLanguage::Language::English;
    if (language == u"ko")
        return AppLanguage::Language::Korean;
    return std::nullopt;
}

// An English entry keeps its own territory when QLocale reads it as English ("en_GB" gives United
// Kingdom); otherwise the territory is the United States. Korean always uses South Korea, whatever
// the entry says.
QLocale localeFor(AppLanguage::Language language, const QString& entry)
{
    if (language == AppLanguage::Language::English) {
        const QLocale named(entry);
        return named.language() == QLocale::English ? named : QLocale(QLocale::English, QLocale::UnitedStates);
    }
    return QLocale(QLocale::Korean, QLocale::SouthKorea);
}

// The translator is parented to `app`, which owns it once installed. A translator that fails to
// load or install is deleted at once.
bool load(QCoreApplication& app, const QString& file)
{
    auto translator = new QTranslator(&app);
    if (!translator->load(file) || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    return true;
}

} // namespace

AppLanguage AppLanguage::fromEnvironment(const Environment& environment)
{
    // Empty entries are dropped and unsupported ones are passed over, so "de:fr:en_GB:ko" settles
    // on en_GB.
    for (const QString& entry : environment("LANGUAGE").split(u':', Qt::SkipEmptyParts))
        if (const auto language = supported(entry))
            return AppLanguage(*language, localeFor(*language, entry));
    // Unlike LANGUAGE, the first of these that is set decides even when its language is
    // unsupported. That is why LC_ALL=C beats an English LANG and gives Korean.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString entry = environment(name);
        if (entry.isEmpty())
            continue;
        const Language language = supported(entry).value_or(Language::Korean);
        return AppLanguage(language, localeFor(language, entry));
    }
    return of(Language::Korean);
}

AppLanguage AppLanguage::fromProcessEnvironment()
{
    return fromEnvironment([](const char* name) { return qEnvironmentVariable(name); });
}

AppLanguage AppLanguage::of(Language language) { return AppLanguage(language, localeFor(language, QString())); }

QString AppLanguage::code() const { return language_ == Language::English ? QStringLiteral("en") : QStringLiteral("ko"); }

QStringList AppLanguage::install(QCoreApplication& app) const
{
    QLocale::setDefault(locale_);
    QStringList loaded;
    const QDir bundled(QStringLiteral(":/i18n"));
    // Sorting by name makes the install order, and so the returned list, the same on every run.
    const QStringList ours = bundled.entryList({QStringLiteral("tavrin_*_") + code() + QStringLiteral(".qm")}, QDir::Files, QDir::Name);
    for (const QString& name : ours)
        if (load(app, bundled.filePath(name)))
            loaded.append(bundled.filePath(name));
    // Qt's own: the catalogue "qt" brings the base and multimedia modules, Quick comes apart.
    const QDir qt(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // A catalogue missing from Qt's translations folder just fails to load and is left out of the
    // result.
    for (const char* catalogue : {"qt_", "qtdeclarative_"}) {
        const QString file = qt.filePath(QLatin1String(catalogue) + code() + QStringLiteral(".qm"));
        if (load(app, file))
            loaded.append(file);
    }
    return loaded;
}
