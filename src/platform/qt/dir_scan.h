#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>

namespace otboy::qt {

enum class EntryKind { Folder, File };

// The names of the entries of `folder` of that kind (symbolic links count as
// what they point to) that `accept` takes, hidden ones (leading ".") left out;
// nullopt when the folder cannot be read. `accept` sees the name as the file
// system holds it, before it is decoded. Reads the folder once and asks the
// file system about an entry only when the folder does not say its type, so
// big folders list fast.
std::optional<QStringList> listEntries(
    const QString& folder, EntryKind kind,
    const std::function<bool(std::string_view encodedName)>& accept = {});

// By name without regard to letter case, as a user browsing expects.
void sortByName(QStringList& names);

// `folder`/`name` with exactly one separator.
QString joinPath(const QString& folder, const QString& name);

// Absolute, without "." and ".." parts or a trailing separator.
QString normalizedPath(const QString& path);

}  // namespace otboy::qt
