#include "Tavrin/Library/RecordingNaming.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <memory>
#include <optional>

namespace RecordingNaming {

namespace {

// How far ahead of the clock a name's moment may lie and still count as just made (clocks drift).
constexpr double futureSlackMs = 60.0 * 1000;

// The calendar year ("y"): the week-based year ("Y") would show late-December dates a year ahead.
constexpr char16_t timestampPattern[] = u"yyMMdd_HHmmss";
constexpr int timestampLength = 13;

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The locale whose month and weekday names a translated date pattern uses; the Korean patterns
// name neither.
std::string namesLocale()
{
    //: An ICU locale name: the language of month and weekday names in the date patterns.
    return QCoreApplication::translate("RecordingNaming", "ko_KR").toStdString();
}

// Formatters and the calendar are costly to make (tens of microseconds each): each thread keeps its
// own, made again when the default time zone or locale changes. Names are read and days compared in
// the default locale; shown dates name months in the translation's language (`shown`).
struct Formatters {
    std::unique_ptr<icu::TimeZone> zone;
    std::string locale;
    std::map<std::u16string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> byPattern;
    std::string namesLocale;
    std::map<std::u16string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>> shown;
    std::unique_ptr<icu::Calendar> calendar;
    std::unique_ptr<icu::Calendar> strictCalendar;
    int centuryStartYear = 0;
};

Formatters& formatters()
{
    thread_local Formatters cached;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    const std::string locale = icu::Locale::getDefault().getName();
    if (!cached.zone || *cached.zone != *zone || cached.locale != locale) {
        cached.byPattern.clear();
        cached.shown.clear();
        cached.calendar.reset();
        cached.strictCalendar.reset();
        cached.zone = std::move(zone);
        cached.locale = locale;
    }
    return cached;
}

icu::SimpleDateFormat* cachedFormatter(std::map<std::u16string, std::unique_ptr<icu::SimpleDateFormat>, std::less<>>& cache,
                                       std::u16string_view pattern, const icu::Locale& locale)
{
    auto found = cache.find(pattern);
    if (found == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto format = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())), locale, status);
        if (U_FAILURE(status))
            return nullptr;
        found = cache.emplace(std::u16string(pattern), std::move(format)).first;
    }
    return found->second.get();
}

icu::SimpleDateFormat* formatter(std::u16string_view pattern)
{
    return cachedFormatter(formatters().byPattern, pattern, icu::Locale::getDefault());
}

// A formatter of a shown date's (translated) pattern.
icu::SimpleDateFormat* shownFormatter(const QString& pattern)
{
    Formatters& cache = formatters();
    std::string names = namesLocale();
    if (cache.namesLocale != names) {
        cache.shown.clear();
        cache.namesLocale = std::move(names);
    }
    const std::u16string_view text(reinterpret_cast<const char16_t*>(pattern.utf16()), static_cast<size_t>(pattern.size()));
    return cachedFormatter(cache.shown, text, icu::Locale(cache.namesLocale.c_str()));
}

// The moment the name's first 13 characters stand for, in milliseconds since 1970, read by the
// date formatter (the reference for every form of name).
std::optional<UDate> parseWithFormatter(const QString& fileName)
{
    auto* format = formatter(timestampPattern);
    if (!format)
        return std::nullopt;
    format->setLenient(false);
    const icu::UnicodeString text = toIcu(fileName.left(timestampLength));
    icu::ParsePosition position(0);
    const UDate moment = format->parse(text, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != text.length())
        return std::nullopt;
    return moment;
}

// The same for names of exactly the watch's form "yyMMdd_HHmmss", read digit by digit and set on a
// strict calendar: the formatter's parse costs tens of microseconds, which a list of 100,000 rows
// cannot pay. Two-digit years fall in the formatter's century (from 80 years ago).
std::optional<UDate> parseWatchTimestamp(const QString& fileName)
{
    if (fileName.size() < timestampLength || fileName.at(6) != u'_')
        return std::nullopt;
    int digits[12];
    for (int i = 0, at = 0; i < timestampLength; ++i) {
        if (i == 6)
            continue;
        const char16_t c = fileName.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        digits[at++] = c - u'0';
    }
    const auto field = [&](int at) { return digits[at] * 10 + digits[at + 1]; };
    auto* format = formatter(timestampPattern);
    if (!format)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const UDate centuryStart = format->get2DigitYearStart(status);
    Formatters& cache = formatters();
    if (!cache.strictCalendar) {
        cache.strictCalendar.reset(icu::Calendar::createInstance(status));
        if (U_FAILURE(status)) {
            cache.strictCalendar.reset();
            return std::nullopt;
        }
        cache.strictCalendar->setLenient(false);
        cache.strictCalendar->setTime(centuryStart, status);
        cache.centuryStartYear = cache.strictCalendar->get(UCAL_YEAR, status);
    }
    icu::Calendar& calendar = *cache.strictCalendar;
    const int twoDigits = field(0);
    const int ambiguous = cache.centuryStartYear % 100;
    const int year = twoDigits + cache.centuryStartYear / 100 * 100 + (twoDigits < ambiguous ? 100 : 0);
    calendar.clear();
    calendar.set(year, field(2) - 1, field(4), field(6), field(8), field(10));
    UDate moment = calendar.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    if (twoDigits == ambiguous && moment < centuryStart) {
        calendar.clear();
        calendar.set(year + 100, field(2) - 1, field(4), field(6), field(8), field(10));
        moment = calendar.getTime(status);
        if (U_FAILURE(status))
            return std::nullopt;
    }
    return moment;
}

std::optional<UDate> parseTimestamp(const QString& fileName)
{
    if (const auto moment = parseWatchTimestamp(fileName))
        return moment;
    return parseWithFormatter(fileName);
}

QString format(UDate moment, icu::SimpleDateFormat* format)
{
    if (!format)
        return {};
    icu::UnicodeString out;
    format->format(moment, out);
    return fromIcu(out);
}

// A date as shown, in the translation's pattern and language.
QString format(UDate moment, const QString& pattern) { return format(moment, shownFormatter(pattern)); }

// The day alone and the day with its time, as the list and the detail show them.
QString dayPattern()
{
    //: An ICU date pattern.
    return QCoreApplication::translate("RecordingNaming", "yyyy.MM.dd.");
}
QString dayAndTimePattern()
{
    //: An ICU date and time pattern.
    return QCoreApplication::translate("RecordingNaming", "yyyy.MM.dd. HH:mm");
}

// Compares calendar days whatever the language.
QString calendarDay(UDate moment) { return format(moment, formatter(u"yyyy.MM.dd.")); }

struct CalendarDifference {
    int days = 0;
    int hours = 0;
    int minutes = 0;
};

CalendarDifference difference(UDate from, UDate to)
{
    UErrorCode status = U_ZERO_ERROR;
    auto& calendar = formatters().calendar;
    if (!calendar) {
        calendar.reset(icu::Calendar::createInstance(status));
        if (U_FAILURE(status)) {
            calendar.reset();
            return {};
        }
    }
    calendar->clear();
    calendar->setTime(from, status);
    CalendarDifference result;
    result.days = calendar->fieldDifference(to, UCAL_DATE, status);
    result.hours = calendar->fieldDifference(to, UCAL_HOUR_OF_DAY, status);
    result.minutes = calendar->fieldDifference(to, UCAL_MINUTE, status);
    return U_FAILURE(status) ? CalendarDifference{} : result;
}

} // namespace

qint64 recordingNumber(const QUrl& url)
{
    const QString base = QFileInfo(url.fileName()).completeBaseName();
    const QStringList parts = base.split('_', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return 0;
    bool ok = false;
    const qint64 number = parts.last().toLongLong(&ok, 10);
    return ok ? number : 0;
}

QString formatDuration(double seconds)
{
    if (!std::isfinite(seconds))
        seconds = 0;
    const auto whole = static_cast<qint64>(std::trunc(seconds));
    const qint64 minutes = whole / 60;
    const qint64 rest = whole - 60 * minutes;
    return QString::asprintf("%02lld:%02lld", minutes, rest);
}

std::pair<QString, QString> dateAndTime(const QString& fileName)
{
    const auto moment = parseTimestamp(fileName);
    if (!moment)
        return {};
    return {format(*moment, dayPattern()), format(*moment, formatter(u"HH:mm"))};
}

QString dateLabel(const QString& fileName, const QDateTime& now)
{
    const auto moment = parseTimestamp(fileName);
    if (!moment)
        return {};
    const double elapsedMs = static_cast<double>(now.toMSecsSinceEpoch()) - *moment;
    // A moment ahead of the clock (a watch with a wrong clock) has no age: its date and time show.
    if (elapsedMs < -futureSlackMs || elapsedMs > 17.0 * 24 * 3600 * 1000)
        return format(*moment, dayAndTimePattern()); // more than 15 calendar days whatever the clock changes
    const CalendarDifference diff = difference(*moment, static_cast<UDate>(now.toMSecsSinceEpoch()));
    if (diff.days == 0) {
        if (diff.minutes != 0 && diff.hours == 0)
            return QCoreApplication::translate("RecordingNaming", "%n분 전", nullptr, diff.minutes);
        if (diff.hours != 0)
            return QCoreApplication::translate("RecordingNaming", "%n시간 전", nullptr, diff.hours);
        return QCoreApplication::translate("RecordingNaming", "방금");
    }
    if (diff.days > 15)
        return format(*moment, dayAndTimePattern());
    return QCoreApplication::translate("RecordingNaming", "%n일 전", nullptr, diff.days);
}

std::optional<qint64> timestamp(const QString& fileName)
{
    const auto moment = parseTimestamp(fileName);
    if (!moment)
        return std::nullopt;
    return static_cast<qint64>(*moment);
}

QString dayWord(const QString& fileName, const QDateTime& now)
{
    const auto moment = parseTimestamp(fileName);
    if (!moment)
        return {};
    const auto nowMs = static_cast<UDate>(now.toMSecsSinceEpoch());
    const QString day = calendarDay(*moment);
    if (day == calendarDay(nowMs))
        return QCoreApplication::translate("RecordingNaming", "오늘");
    // The day before on the calendar, which is not always 24 hours back.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status))
        return {};
    calendar->setTime(nowMs, status);
    calendar->add(UCAL_DATE, -1, status);
    const UDate yesterday = calendar->getTime(status);
    if (U_SUCCESS(status) && day == calendarDay(yesterday))
        return QCoreApplication::translate("RecordingNaming", "어제");
    return {};
}

QString receiptNumber(const QString& fileName)
{
    const QStringList parts = fileName.split('_', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QStringLiteral("0");
    const QStringList pieces = parts.last().split('.', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return QStringLiteral("0");
    return pieces.first();
}

namespace {

QStringView withoutExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringView(fileName) : QStringView(fileName).left(dot);
}

bool isPlainNumber(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar character : text)
        if (character < u'0' || character > u'9')
            return false;
    return true;
}

bool startsWithTimestamp(QStringView base)
{
    if (base.size() <= timestampLength + 1 || base.at(6) != u'_' || base.at(timestampLength) != u'_')
        return false;
    return isPlainNumber(base.left(6)) && isPlainNumber(base.mid(7, 6));
}

// The recording number of a name in the watch's form "yyMMdd_HHmmss_N.<ext>".
std::optional<qint64> watchNumber(const QString& fileName)
{
    const QStringView base = withoutExtension(fileName);
    if (!startsWithTimestamp(base) || !isPlainNumber(base.mid(timestampLength + 1)))
        return std::nullopt;
    return recordingNumber(QUrl::fromLocalFile(QStringLiteral("/") + fileName));
}

} // namespace

QString title(const QString& fileName)
{
    if (const auto number = watchNumber(fileName))
        return QCoreApplication::translate("RecordingNaming", "녹음 %1").arg(*number);
    const QStringView base = withoutExtension(fileName);
    const QStringView own = startsWithTimestamp(base) ? base.mid(timestampLength + 1) : base;
    return own.isEmpty() ? fileName : own.toString();
}

QString deletionSubject(const QString& fileName)
{
    if (const auto number = watchNumber(fileName))
        return QCoreApplication::translate("RecordingNaming", "%1번 녹음파일").arg(*number);
    return QCoreApplication::translate("RecordingNaming", "%1 녹음파일").arg(title(fileName));
}

} // namespace RecordingNaming
