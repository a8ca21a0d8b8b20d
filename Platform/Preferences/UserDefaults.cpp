#include "Platform/Preferences/UserDefaults.h"

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Preferences/PropertyList.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cstdio>
#include <limits>

namespace Platform {

QVariant normalizedPropertyListValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant::fromValue<qint64>(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Values beyond the signed range stay unsigned so that the store can refuse them.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return value;
        return QVariant::fromValue<qint64>(value.toLongLong());
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QDateTime:
        return value.toDateTime().toUTC();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& item : value.toList())
            list.append(normalizedPropertyListValue(item));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = normalizedPropertyListValue(it.value());
        return map;
    }
    case QMetaType::QVariantHash: {
        QVariantMap map;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), normalizedPropertyListValue(it.value()));
        return map;
    }
    default:
        return value;
    }
}

UserDefaults::UserDefaults(QString filePath) : filePath_(std::move(filePath))
{
    std::lock_guard lock(mutex_);
    loadLocked();
}

UserDefaults::~UserDefaults() { lifetime_.reset(); }

UserDefaults& UserDefaults::standard()
{
    static UserDefaults store(Paths::preferencesFile());
    return store;
}

void UserDefaults::reopen(const QString& filePath)
{
    std::lock_guard lock(mutex_);
    filePath_ = filePath;
    persistent_.clear();
    loadLocked();
}

QString UserDefaults::filePath() const
{
    std::lock_guard lock(mutex_);
    return filePath_;
}

// A writer killed between creating its temporary file and renaming it leaves the file behind.
// Only old ones are removed: a fresh one may belong to another process writing right now.
void UserDefaults::removeAbandonedTemporaryFilesLocked() const
{
    const QFileInfo target(filePath_);
    const QDir folder = target.absoluteDir();
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-60);
    const auto leftovers = folder.entryInfoList({target.fileName() + ".tmp-??????"}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& leftover : leftovers)
        if (leftover.lastModified().toUTC() < cutoff)
            QFile::remove(leftover.absoluteFilePath());
}

void UserDefaults::loadLocked()
{
    removeAbandonedTemporaryFilesLocked();
    QFile file(filePath_);
    if (!file.exists())
        return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        const auto parsed = PropertyList::fromXml(file.readAll());
        if (!parsed.value)
            problem = parsed.error;
        else if (parsed.value->typeId() != QMetaType::QVariantMap)
            problem = QStringLiteral("the top level is not a dictionary");
        else
            persistent_ = parsed.value->toMap();
    }
    if (problem.isEmpty())
        return;
    file.close();
    const QString aside = filePath_ + ".corrupt-" +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    const bool moved = QFile::rename(filePath_, aside);
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("Preferences file %1 is unreadable (%2); %3, starting with empty preferences")
                                .arg(filePath_, problem,
                                     moved ? QStringLiteral("moved it aside to ") + aside
                                           : QStringLiteral("could not move it aside"))));
}

bool UserDefaults::persistLocked()
{
    if (!Paths::ensurePrivateDirectory(QFileInfo(filePath_).absolutePath())) {
        std::fprintf(stderr, "Could not create the folder of %s\n", qPrintable(filePath_));
        return false;
    }
    QString error;
    if (!writeFileAtomically(filePath_, PropertyList::toXml(persistent_), &error)) {
        std::fprintf(stderr, "Could not write preferences to %s: %s\n", qPrintable(filePath_), qPrintable(error));
        return false;
    }
    return true;
}

QVariant UserDefaults::effectiveValueLocked(const QString& key) const
{
    auto it = persistent_.constFind(key);
    if (it != persistent_.cend())
        return it.value();
    return registered_.value(key);
}

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return effectiveValueLocked(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
        return value.toBool();
    case QMetaType::QString: {
        const QString text = value.toString().toLower();
        return text == "yes" || text == "true" || text.toLongLong() != 0;
    }
    default:
        return false;
    }
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return static_cast<qint64>(value.toDouble());
    case QMetaType::QString:
        return value.toString().toLongLong();
    default:
        return 0;
    }
}

double UserDefaults::doubleForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
        return value.toDouble();
    default:
        return 0.0;
    }
}

QString UserDefaults::stringForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

std::optional<QStringList> UserDefaults::stringArrayForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
    if (value.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant& item : value.toList()) {
        if (item.typeId() != QMetaType::QString)
            return std::nullopt;
        strings.append(item.toString());
    }
    return strings;
}

std::vector<std::pair<int, ObservationCallback>> UserDefaults::observersFor(const QString& key) const
{
    std::vector<std::pair<int, ObservationCallback>> result;
    for (const auto& [token, observer] : observers_)
        if (observer.key == key)
            result.emplace_back(observer.options, observer.callback);
    return result;
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    const QVariant normalized = normalizedPropertyListValue(value);
    if (value.isValid() && !PropertyList::isRepresentable(normalized)) {
        std::fprintf(stderr, "%s\n",
                     qPrintable(QStringLiteral("Cannot store a value of type %1 under \"%2\" in the preferences")
                                    .arg(QString::fromLatin1(value.metaType().name()), key)));
        return;
    }
    std::vector<std::pair<int, ObservationCallback>> observers;
    QVariant oldValue;
    {
        std::lock_guard lock(mutex_);
        observers = observersFor(key);
        oldValue = effectiveValueLocked(key);
    }
    for (const auto& [options, callback] : observers)
        if ((options & ObservePrior) && !(options & ObserveInitial))
            callback({KeyValueChangeKind::Setting, (options & ObserveOld) ? oldValue : QVariant(), {}, true, this});

    QVariant newValue;
    {
        std::lock_guard lock(mutex_);
        if (value.isValid())
            persistent_.insert(key, normalized);
        else
            persistent_.remove(key);
        persistLocked();
        newValue = effectiveValueLocked(key);
    }
    for (const auto& [options, callback] : observers)
        callback({KeyValueChangeKind::Setting, (options & ObserveOld) ? oldValue : QVariant(),
                  (options & ObserveNew) ? newValue : QVariant(), false, this});
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(mutex_);
    return true; // every write is already on disk when setObject returns
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(mutex_);
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        registered_.insert(it.key(), normalizedPropertyListValue(it.value()));
}

ObservationToken UserDefaults::addObserver(const QString& key, int options, ObservationCallback callback)
{
    ObservationToken token;
    QVariant initial;
    {
        std::lock_guard lock(mutex_);
        token = nextToken_++;
        observers_.emplace(token, Observer{key, options, callback});
        initial = effectiveValueLocked(key);
    }
    if (options & ObserveInitial)
        callback({KeyValueChangeKind::Setting, {}, (options & ObserveNew) ? initial : QVariant(), false, this});
    return token;
}

void UserDefaults::removeObserver(ObservationToken token)
{
    std::lock_guard lock(mutex_);
    observers_.erase(token);
}

QVariantMap UserDefaults::persistentDomain() const
{
    std::lock_guard lock(mutex_);
    return persistent_;
}

} // namespace Platform
