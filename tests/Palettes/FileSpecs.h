#pragma once
// The file specification of a path.

#include "MacToolboxLib/CFileSpec.h"

#include <QString>
#include <QUrl>

#include <filesystem>

inline CFileSpec Spec(const std::filesystem::path& path)
{
    return CFileSpec(QUrl::fromLocalFile(QString::fromStdString(path.string())));
}
