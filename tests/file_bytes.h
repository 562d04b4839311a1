// Test helper: whole files as byte vectors.
#ifndef SURFQUERY_TESTS_FILE_BYTES_H
#define SURFQUERY_TESTS_FILE_BYTES_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

/// Replaces the file sPath by the bytes b.
inline void WriteAll(const std::string& sPath, const Bytes& b)
{
    FILE* fp = std::fopen(sPath.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), fp), b.size());
    ASSERT_EQ(std::fclose(fp), 0);
}
} // namespace sqtest

#endif
