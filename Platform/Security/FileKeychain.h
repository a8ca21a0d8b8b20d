#pragma once

#include "Platform/Security/Keychain.h"

#include <QList>

#include <mutex>
#include <optional>

namespace Platform {

// Keychain items in a private XML property list (0600, replaced atomically on every change).
// An unreadable store is moved aside with a console line, never overwritten.
class FileKeychain final : public Keychain {
public:
    // Without a path the store follows defaultPath(), resolved at each operation.
    explicit FileKeychain(std::optional<QString> path = std::nullopt);

    static QString defaultPath(); // <data>/tavrin/keychain.plist
    QString path() const;

    int add(const QString& service, const QString& account, const QByteArray& data) override;
    int copyMatching(const QString& service, const QString& account, QByteArray* data) override;
    int remove(const QString& service, const QString& account) override;
    // One atomic rewrite of the store: the old item stays when it fails.
    int replace(const QString& service, const QString& account, const QByteArray& data) override;

private:
    struct Item {
        QString service;
        QString account;
        QByteArray data;
    };
    int load(QList<Item>& items) const;
    int store(const QList<Item>& items) const;
    static qsizetype indexOf(const QList<Item>& items, const QString& service, const QString& account);

    std::optional<QString> path_;
    mutable std::mutex mutex_;
};

} // namespace Platform
