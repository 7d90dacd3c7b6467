#pragma once
// A path as the folder menus take it.

#include <QString>

#include <filesystem>

inline QString Q(const std::filesystem::path& path)
{
    return QString::fromStdString(path.string());
}
