#pragma once

// The storage tests' scratch folders and file helpers are the shared ones.

#include "pellix_testing/scratch_folder.hpp"

namespace pellix_storage::file::testing {

using pellix_testing::file_content;
using pellix_testing::ScratchFolder;
using pellix_testing::write_content;

} // namespace pellix_storage::file::testing
