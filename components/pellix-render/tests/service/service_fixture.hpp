/*
 * Before each test, opens a library in a fresh scratch folder, creates a bundle folder and inserts
 * a recording that points to it. Tests then reach the recording through `m_library` and `m_id`. No
 * movie is put in the bundle, so a test that needs one adds it.
 */
#pragma once

// A library in a scratch folder with one recording whose bundle folder exists, for the service
// tests.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "pellix_core/domain/recording.hpp"
#include "pellix_storage/library/library.hpp"
#include "pellix_testing/scratch_folder.hpp"

namespace pellix_render::service::testing {

using pellix_core::domain::recording::RecordingId;
using pellix_core::domain::recording::RecordingMeta;

class ServiceFixture : public ::testing::Test {
protected:
    // A derived fixture that overrides this must call it first, since the library and the id are
    // empty until then.
    void SetUp() override
    {
        auto opened = pellix_storage::library::Library::open(m_folder.path());
        ASSERT_TRUE(opened.has_value()) << opened.error().display();
        m_library = std::make_shared<pellix_storage::library::Library>(std::move(*opened));
        m_id = RecordingId::generate().value();
        std::filesystem::create_directories(m_bundle);
        const auto inserted = m_library->insert(RecordingMeta{
            m_id, "Demo", pellix_core::domain::recording::RecordingKind::Screen,
            pellix_core::time::UtcTime::now(), 3'000, pellix_core::domain::recording::BundlePath(m_bundle)});
        ASSERT_TRUE(inserted.has_value()) << inserted.error().display();
    }

    std::filesystem::path levels_file() const { return m_bundle / "mic-levels.json"; }

    // Declared first because `m_bundle` is built from it; members are destroyed in reverse, so the
    // fixture lets go of the library before the folder.
    pellix_testing::ScratchFolder m_folder;
    std::filesystem::path m_bundle = m_folder / "Recordings" / "demo-12345678.pellix";
    std::shared_ptr<pellix_storage::library::Library> m_library;
    RecordingId m_id;
};

} // namespace pellix_render::service::testing
