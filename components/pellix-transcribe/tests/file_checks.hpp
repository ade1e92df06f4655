#pragma once

// What the file tests of this component look at: an outcome's error, a folder's whole tree.

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "pellix_core/result.hpp"

namespace pellix_transcribe::testing {

// The error's display text, or "(succeeded)".
template <class T>
std::string failure_of(const pellix_core::Result<T>& outcome)
{
    return outcome ? std::string("(succeeded)") : outcome.error().display();
}

// A read refused as text that is not what the file should hold, with a message that begins
// with `expected_start`.
template <class T>
void expect_serialization_error(const pellix_core::Result<T>& read, std::string_view expected_start)
{
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), pellix_core::ErrorKind::Serialization);
    EXPECT_TRUE(read.error().display().starts_with(expected_start)) << read.error().display();
}

// Every path under `root`, relative to it, folders included.
inline std::set<std::string> tree_of(const std::filesystem::path& root)
{
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.insert(entry.path().lexically_relative(root).string());
    return paths;
}

} // namespace pellix_transcribe::testing
