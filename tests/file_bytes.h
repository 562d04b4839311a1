// Test helper: whole files as byte vectors, and the names in a folder.
#ifndef SURFQUERY_TESTS_FILE_BYTES_H
#define SURFQUERY_TESTS_FILE_BYTES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <dirent.h>

namespace sqtest
{
using Bytes = std::vector<unsigned char>;

/// The bytes of the file sPath; empty when it cannot be read.
inline Bytes ReadAll(const std::string& sPath)
{
    Bytes b;
    FILE* fp = std::fopen(sPath.c_str(), "rb");
    for (int c; fp && (c = std::fgetc(fp)) != EOF;)
        b.push_back(static_cast<unsigned char>(c));
    if (fp)
        std::fclose(fp);
    return b;
}

/// Replaces the file sPath by the bytes b (none: an empty file).
inline void WriteAll(const std::string& sPath, const Bytes& b)
{
    FILE* fp = std::fopen(sPath.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    if (!b.empty()) // fwrite takes no null pointer, even for no bytes
    {
        ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), fp), b.size());
    }
    ASSERT_EQ(std::fclose(fp), 0);
}

/// The names in the folder sDir (none starting with '.'), sorted.
inline std::vector<std::string> FolderEntries(const std::string& sDir)
{
    std::vector<std::string> names;
    DIR* d = opendir(sDir.c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    if (d)
        closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace sqtest

#endif
