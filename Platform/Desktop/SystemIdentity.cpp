/*
 * Describes this computer from DMI fields and os-release. read() takes vendor and product from the
 * DMI folder, rejects placeholder values, and builds a model name; it then parses the first
 * os-release file that opens for a display name, falling back to the kernel type and version.
 * current() caches one read() of the standard paths in a function-local static, and warmUp() makes
 * that first read happen on a background worker.
 */
#include "Platform/Desktop/SystemIdentity.h"

#include "Platform/Time/Scheduler.h"

#include <QFile>
#include <QSysInfo>

namespace Platform {

namespace {

// DMI fields are short; anything longer is not a name.
constexpr qint64 maxFieldBytes = 256;
// Upper bound for an os-release file read; anything beyond it is ignored.
constexpr qint64 maxOsReleaseBytes = 64 * 1024;

// Returns none when the file cannot be opened; longer content is cut at `limit` bytes rather than
// rejected.
std::optional<QString> readSmallFile(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return QString::fromUtf8(file.read(limit));
}

// Firmware makers leave these in fields they did not fill.
bool isPlaceholder(const QString& value)
{
    static const QStringList placeholders = {
        QStringLiteral("To Be Filled By O.E.M."), QStringLiteral("To be filled by O.E.M."),
        QStringLiteral("System manufacturer"),    QStringLiteral("System Product Name"),
        QStringLiteral("Default string"),         QStringLiteral("Not Applicable"),
        QStringLiteral("Not Specified"),          QStringLiteral("O.E.M."),
        QStringLiteral("OEM"),                    QStringLiteral("None"),
        QStringLiteral("Unknown"),                QStringLiteral("Type1ProductConfigId"),
    };
    // An empty field counts as unfilled, like the listed placeholders.
    if (value.isEmpty())
        return true;
    for (const QString& placeholder : placeholders) {
        if (value.compare(placeholder, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<QString> dmiField(const QString& folder, const char* name)
{
    // simplified() also removes the trailing newline that sysfs attribute files carry.
    const auto text = readSmallFile(folder + QLatin1Char('/') + QLatin1String(name), maxFieldBytes);
    if (!text)
        return std::nullopt;
    const QString value = text->simplified();
    if (isPlaceholder(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<QString> SystemIdentity::osReleaseValue(const QString& text, const QString& key)
{
    // The prefix includes "=", and a line must start with it, so key NAME does not match a
    // "PRETTY_NAME=..." line.
    const QString prefix = key + QLatin1Char('=');
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (!line.startsWith(prefix))
            continue;
        const QString value = line.mid(prefix.size());
        // "KEY=" yields an empty string, which is different from the key being absent.
        if (value.isEmpty())
            return QString();
        const QChar quote = value.front();
        if (quote != QLatin1Char('"') && quote != QLatin1Char('\''))
            return value;
        // Shell-style quoting: a backslash escapes the next character inside double quotes.
        QString result;
        // Reads until the matching quote. For example, "a \"b\"" gives a "b". Inside single quotes
        // a backslash is kept as written.
        for (qsizetype i = 1; i < value.size(); ++i) {
            const QChar c = value.at(i);
            if (c == quote)
                return result;
            // A backslash as the last character has nothing after it to escape, so it is kept as
            // written.
            if (quote == QLatin1Char('"') && c == QLatin1Char('\\') && i + 1 < value.size())
                result.append(value.at(++i));
            else
                result.append(c);
        }
        return result; // an unclosed quote keeps what it holds
    }
    // None only when no line carries the key.
    return std::nullopt;
}

SystemIdentity SystemIdentity::read(const QString& dmiFolder, const QStringList& osReleaseFiles)
{
    SystemIdentity identity;
    const auto vendor = dmiField(dmiFolder, "sys_vendor");
    const auto product = dmiField(dmiFolder, "product_name");
    // For example, vendor "ASUS" with product "ASUS Zenbook" gives "ASUS Zenbook" rather than
    // repeating the vendor; a vendor without a product gives no model.
    if (vendor && product)
        identity.model = product->startsWith(*vendor, Qt::CaseInsensitive) ? *product : *vendor + QLatin1Char(' ') + *product;
    else if (product)
        identity.model = product;

    for (const QString& path : osReleaseFiles) {
        const auto text = readSmallFile(path, maxOsReleaseBytes);
        if (!text)
            continue;
        // A PRETTY_NAME that is blank after trimming falls through to NAME and VERSION_ID.
        if (const auto pretty = osReleaseValue(*text, QStringLiteral("PRETTY_NAME")); pretty && !pretty->trimmed().isEmpty()) {
            identity.systemName = pretty->trimmed();
        } else {
            // For example, NAME="Arch" with no VERSION_ID gives "Arch " and then, after trimming,
            // "Arch".
            const QString name = osReleaseValue(*text, QStringLiteral("NAME")).value_or(QStringLiteral("Linux"));
            const QString version = osReleaseValue(*text, QStringLiteral("VERSION_ID")).value_or(QString());
            identity.systemName = (name + QLatin1Char(' ') + version).trimmed();
        }
        // The first file that opens ends the search even when it holds neither key; systemName is
        // then at least "Linux".
        break;
    }
    // Only reached when no os-release file could be opened.
    if (identity.systemName.isEmpty())
        identity.systemName = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    return identity;
}

const SystemIdentity& SystemIdentity::current()
{
    // A function-local static is initialised once, even when warmUp's worker and another thread
    // call current() at the same time.
    static const SystemIdentity identity =
        read(QStringLiteral("/sys/class/dmi/id"), {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")});
    return identity;
}

void SystemIdentity::warmUp()
{
    // The result is discarded; the call only fills the static.
    Scheduler::current().background([] { current(); });
}

} // namespace Platform
