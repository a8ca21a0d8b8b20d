#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>

class QCoreApplication;

// The language of the app's texts, chosen once at start from the desktop's language: the first
// supported entry of LANGUAGE (a colon list), else the first of LC_ALL, LC_MESSAGES and LANG that
// is set. English for "en…", Korean for "ko…" and for anything else (C, POSIX, unset, other
// languages): Korean is the language the texts are written in.
class AppLanguage {
public:
    enum class Language { Korean, English };

    // Reads a variable of the environment; an unset variable reads as empty.
    using Environment = std::function<QString(const char* name)>;

    static AppLanguage fromEnvironment(const Environment& environment);
    static AppLanguage fromProcessEnvironment();
    static AppLanguage of(Language language);

    Language language() const { return language_; }
    // "ko" or "en": the suffix of the translation files.
    QString code() const;
    // The locale Qt formats with: the entry's country when it names one of the language
    // (en_GB), else the language's usual one.
    QLocale locale() const { return locale_; }

    // Makes this the language of the run: installs a translator for every :/i18n/tavrin_*_<code>.qm
    // and Qt's own translations of the language, and sets the default locale. Returns the files
    // loaded. The translators belong to app.
    QStringList install(QCoreApplication& app) const;

private:
    AppLanguage(Language language, const QLocale& locale) : language_(language), locale_(locale) {}

    Language language_;
    QLocale locale_;
};
