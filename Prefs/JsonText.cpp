/*
 * Encodes QJsonValues as compact JSON text and back, including bare scalars that QJsonDocument
 * cannot hold on its own. It does this by wrapping the value in a one-element array and stripping
 * the brackets. Before encoding, the value tree is walked recursively for parts JSON cannot
 * represent.
 */
#include "JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>

namespace Prefs::JsonText {

namespace {

// Why the value cannot be written as JSON, empty when it can.
QString encodingProblem(const QJsonValue& value)
{
    if (value.isUndefined())
        return QStringLiteral("the encoder gave no value");
    if (value.isDouble() && !std::isfinite(value.toDouble()))
        return QStringLiteral("a number is not finite");
    // Arrays and objects are searched depth first, and the first problem found is the one
    // reported.
    if (value.isArray()) {
        for (const QJsonValue& item : value.toArray())
            if (QString problem = encodingProblem(item); !problem.isEmpty())
                return problem;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (QString problem = encodingProblem(it.value()); !problem.isEmpty())
                return problem;
    }
    return {};
}

} // namespace

std::optional<QString> encode(const QJsonValue& value)
{
    if (const QString problem = encodingProblem(value); !problem.isEmpty()) {
        std::fprintf(stderr, "Could not encode a preference value as JSON: %s\n", qPrintable(problem));
        return std::nullopt;
    }
    // QJsonObject keeps its keys sorted. Wrapping in an array lets scalars through as well.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For the value 5 the wrapped text is [5], and dropping the first and last byte leaves 5.
    // Compact output adds nothing around the brackets.
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

std::optional<QJsonValue> decode(const QString& text)
{
    QJsonParseError error;
    // Brackets let a bare scalar such as 5 parse. The size check rejects text such as 1,2, which
    // would parse to two elements.
    const QJsonDocument document = QJsonDocument::fromJson("[" + text.toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::nullopt;
    return document.array().first();
}

} // namespace Prefs::JsonText
