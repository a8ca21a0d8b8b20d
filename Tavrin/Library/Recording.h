#pragma once

#include "Tavrin/Library/RecordingFile.h"

#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>

// One recording of the archive: its stable identity and its file in the container.
struct Recording {
    QUuid id;
    RecordingFile url;

    QString path() const { return url.toLocalFile(); }
    QString fileName() const { return url.fileName(); }
    bool operator==(const Recording&) const = default;
};

Q_DECLARE_METATYPE(Recording)

// Identifiers in their canonical text form (upper-case, no braces).
inline QString uuidText(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
