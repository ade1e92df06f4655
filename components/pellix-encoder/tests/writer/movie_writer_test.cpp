/*
 * Takes MovieWriter through create, start, append and finish, and checks both what it reports and
 * what it leaves on disk. append gives the tests no result, so they learn the outcome from counts,
 * from finish and from the movie itself, read by the media helpers or by a small parser of its
 * boxes. Where a long run of frames must all be taken, wait_until_handled holds back the next one
 * until the writer has dealt with the last; the full-queue test leaves this out on purpose. Where
 * samples are expected to be taken, the counts are read after finish, when nothing is still
 * queued.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "pellix_core/log/log.hpp"
#include "pellix_encoder/media/probe.hpp"
#include "pellix_encoder/writer/movie_writer.hpp"
#include "pellix_testing/media_check.hpp"
#include "pellix_testing/scratch_folder.hpp"
#include "pellix_testing/synthetic_media.hpp"
#include "pellix_testing/writer_pacing.hpp"

namespace pellix_encoder::writer {
namespace {

using pellix_core::domain::capture::AudioTracks;
using pellix_core::ErrorKind;
using pellix_testing::nanoseconds;
using pellix_testing::ScratchFolder;
using pellix_testing::SineSource;
using pellix_testing::SyntheticFrames;

constexpr VideoSettings small_video{.width = 320, .height = 240, .fps = 30};
// Rounded down to 33,333,333 ns, so 30 frames end 10 ns short of a full second.
constexpr std::int64_t frame_ns = 1'000'000'000 / 30;

TEST(MovieWriterCreate, ReplacesTheFileAndChecksItsTracks)
{
    struct Case {
        std::string_view name;
        std::optional<VideoSettings> video;
        bool system_audio;
        bool microphone;
        std::optional<std::string> error; // the display text, when creation fails
    };
    // Bad video settings are refused by create, before any start. The last row shows that valid
    // audio tracks do not rescue a writer whose video track is refused.
    const Case cases[] = {
        {"video and both audio tracks", small_video, true, true, std::nullopt},
        {"audio only", std::nullopt, true, false, std::nullopt},
        {"microphone only", std::nullopt, false, true, std::nullopt},
        {"nothing asked for", std::nullopt, false, false, "invalid input: nothing to record"},
        {"odd size", VideoSettings{321, 241, 30}, false, false, "platform error: writer rejected the Screen settings"},
        {"no frame rate", VideoSettings{320, 240, 0}, true, true,
            "platform error: writer rejected the Screen settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const auto path = folder / "recording.mov";
        // The path is occupied beforehand, so its absence after create shows a deletion and not
        // merely that nothing was written.
        pellix_testing::write_content(path, "an older recording");

        const auto writer = MovieWriter::create(path, c.video, AudioTracks{c.system_audio, c.microphone});

        // The old file is gone either way, and a new one appears only at start.
        EXPECT_FALSE(std::filesystem::exists(path));
        if (c.error) {
            ASSERT_FALSE(writer);
            EXPECT_EQ(writer.error().display(), *c.error);
        } else {
            EXPECT_TRUE(writer);
        }
    }
}

TEST(MovieWriterCreate, RefusesUnusablePaths)
{
    // The explicit length keeps the zero byte inside the string: 5 letters, the zero and 4 more
    // characters make 10. Without it the string would end at "movie", a usable name.
    for (const std::string& path : {std::string(), std::string("movie\0.mov", 10)}) {
        // The size tells the two paths apart, 0 and 10, where the text would be empty or hold a
        // zero byte.
        SCOPED_TRACE(path.size());
        const auto writer = MovieWriter::create(path, small_video, AudioTracks{});
        ASSERT_FALSE(writer);
        EXPECT_EQ(writer.error().display(), "platform error: invalid output path");
    }
}

TEST(MovieWriterStart, ReportsWhyTheFileCannotBeWritten)
{
    ScratchFolder folder;
    const auto path = folder / "missing folder" / "recording.mov";
    // create succeeds although the parent folder does not exist, because the output is opened only
    // by start; the error therefore has to surface there, with the path in it.
    auto writer = MovieWriter::create(path, small_video, AudioTracks{});
    ASSERT_TRUE(writer);

    const auto started = (*writer)->start(0);

    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().display(),
        "platform error: could not start writing: avio_open2: No such file or directory (" + path.string() + ")");
}

// Samples that the writer must not take: none of them is counted, and without anything written
// finish deletes the file.
TEST(MovieWriterAppend, IgnoresWhatItCannotTakeWithoutCounting)
{
    ScratchFolder folder;
    const auto path = folder / "recording.mov";
    // Only system audio gets a track, which makes the screen and microphone samples below ones
    // without a destination.
    auto created = MovieWriter::create(path, std::nullopt, AudioTracks{.system_audio = true});
    ASSERT_TRUE(created);
    MovieWriter& writer = **created;
    SyntheticFrames frames(320, 240, PELLIX_PIX_NV12);
    SineSource tone(440.0, 48'000, 2, PELLIX_SAMPLE_F32, 0.5);

    // before start
    writer.append(TrackKind::SystemAudio, tone.next(480, nanoseconds(0)), 0);
    ASSERT_TRUE(writer.start(0));
    // a kind without a track
    writer.append(TrackKind::Screen, frames.frame(0, nanoseconds(0)), 0);
    writer.append(TrackKind::Microphone, tone.next(480, nanoseconds(0)), 0);
    // not valid, not ready
    pellix_sample invalid = tone.next(480, nanoseconds(0));
    // Changing one flag on an otherwise good buffer leaves that flag as the only reason to refuse
    // it.
    invalid.valid = 0;
    writer.append(TrackKind::SystemAudio, invalid, 0);
    pellix_sample not_ready = tone.next(480, nanoseconds(0));
    not_ready.data_ready = 0;
    writer.append(TrackKind::SystemAudio, not_ready, 0);

    // Ignored is not the same as dropped: neither number may move, so the whole struct is compared
    // with its default.
    EXPECT_EQ(writer.counts(TrackKind::Screen), TrackCounts{});
    EXPECT_EQ(writer.counts(TrackKind::Microphone), TrackCounts{});
    const auto finished = writer.finish(1'000'000'000);
    // Read after finish, since this is the one track that exists: a sample wrongly taken could
    // still have been waiting in its queue before.
    EXPECT_EQ(writer.counts(TrackKind::SystemAudio), TrackCounts{});
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().display(), "platform error: no audio or video was captured");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(MovieWriterFinish, WithoutSamplesDeletesTheFile)
{
    // finish is allowed without start and must report the same error; only the started round has a
    // file to delete.
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "started" : "never started");
        ScratchFolder folder;
        const auto path = folder / "recording.mov";
        auto writer = MovieWriter::create(path, small_video, AudioTracks{.system_audio = true, .microphone = true});
        ASSERT_TRUE(writer);
        if (started) {
            ASSERT_TRUE((*writer)->start(5'000'000'000));
            EXPECT_TRUE(std::filesystem::exists(path));
        }

        const auto finished = (*writer)->finish(6'000'000'000);

        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().display(), "platform error: no audio or video was captured");
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

TEST(MovieWriterAppend, OffsetMovesTheSampleBack)
{
    ScratchFolder folder;
    const auto path = folder / "recording.mov";
    auto writer = MovieWriter::create(path, small_video, AudioTracks{});
    ASSERT_TRUE(writer);
    SyntheticFrames frames(320, 240, PELLIX_PIX_NV12);
    ASSERT_TRUE((*writer)->start(0));

    // Presented at 2.0 s at timescale 600, after half a second of pause.
    (*writer)->append(TrackKind::Screen, frames.frame(0, pellix_time{1200, 600, 1}), 500'000'000);
    // 1200 / 600 is 2.0 s, less the 0.5 s offset 1.5 s. The end of 1.6 s is on the shifted
    // timeline too: without the offset the frame would lie past it and be dropped.
    const auto finished = (*writer)->finish(1'600'000'000);

    ASSERT_TRUE(finished) << finished.error().display();
    EXPECT_EQ(*finished, (WrittenTracks{.screen = true, .system_audio = false, .microphone = false}));
    const auto times = pellix_testing::packet_times(path, 0);
    ASSERT_EQ(times.size(), 1U);
    // The packet keeps its distance from the session start; the empty time before the first frame
    // is not closed up to 0.
    EXPECT_DOUBLE_EQ(times[0], 1.5);
}

TEST(MovieWriterAppend, DropsWhatLiesOutsideTheTimeline)
{
    ScratchFolder folder;
    const auto path = folder / "recording.mov";
    auto writer = MovieWriter::create(path, small_video, AudioTracks{});
    ASSERT_TRUE(writer);
    SyntheticFrames frames(320, 240, PELLIX_PIX_YUV420P);
    // A start other than 0 leaves room for a time before the session that is not negative.
    const std::int64_t start = 10'000'000'000;
    ASSERT_TRUE((*writer)->start(start));

    // A frame is kept when it is not before the start, lies before the end and is later than the
    // last one kept. That leaves three of these seven: the start and the frames one and two
    // intervals after it.
    const std::int64_t times[] = {
        start - frame_ns, // before the session start
        start, // kept
        start + frame_ns, // kept
        start + frame_ns / 2, // goes back in time
        start + frame_ns, // the same time again
        start + 2 * frame_ns, // kept
        start + 3 * frame_ns, // at the end
    };
    int index = 0;
    for (const std::int64_t time : times)
        (*writer)->append(TrackKind::Screen, frames.frame(index++, nanoseconds(time)), 0);
    // The end becomes known only here, so the frame lying exactly on it cannot be judged when it
    // is appended. The end is exclusive: that frame counts as dropped.
    const auto finished = (*writer)->finish(start + 3 * frame_ns);

    ASSERT_TRUE(finished) << finished.error().display();
    EXPECT_EQ((*writer)->counts(TrackKind::Screen), (TrackCounts{.appended = 3, .dropped = 4}));
    EXPECT_EQ(pellix_testing::packet_times(path, 0).size(), 3U);
}

TEST(MovieWriterAppend, CountsDropsWhenTheQueueIsFull)
{
    // The line about dropped samples is logged at debug level, so the filter has to let it through
    // for the sink to see it.
    pellix_core::log::set_filter("info,pellix=debug");
    const auto sink = std::make_shared<pellix_core::log::CaptureSink>();
    const pellix_core::log::ScopedSink scoped(sink);
    ScratchFolder folder;
    const auto path = folder / "recording.mov";
    // The audio track gets no samples. It is there to show that a track without drops logs
    // nothing, and finish reports it as not written.
    auto writer = MovieWriter::create(path, VideoSettings{1280, 720, 30}, AudioTracks{.system_audio = true});
    ASSERT_TRUE(writer);
    SyntheticFrames frames(1280, 720, PELLIX_PIX_BGRA);
    ASSERT_TRUE((*writer)->start(0));

    // One picture handed over again and again at copying speed, far faster than any encoder: the
    // queue fills up and the rest is refused at once.
    constexpr int frame_count = 120;
    // Only the time changes from one call to the next. The times rise strictly and the last, 119
    // intervals, lies before the end, so none of the drops can come from the timeline rules.
    pellix_sample sample = frames.frame(0, nanoseconds(0));
    for (int index = 0; index < frame_count; ++index) {
        sample.pts = nanoseconds(index * frame_ns);
        (*writer)->append(TrackKind::Screen, sample, 0);
    }
    const auto finished = (*writer)->finish(frame_count * frame_ns);

    ASSERT_TRUE(finished) << finished.error().display();
    EXPECT_EQ(*finished, (WrittenTracks{.screen = true, .system_audio = false, .microphone = false}));
    const TrackCounts counts = (*writer)->counts(TrackKind::Screen);
    // How many frames get through depends on the machine. What holds everywhere is that both
    // numbers are above zero and that together they account for all 120 frames.
    EXPECT_GT(counts.dropped, 0U);
    EXPECT_GT(counts.appended, 0U);
    EXPECT_EQ(counts.appended + counts.dropped, static_cast<std::uint64_t>(frame_count));
    // One line for the track with drops, none for the audio track without.
    int lines = 0;
    for (const auto& record : sink->records()) {
        if (record.message != "dropped samples")
            continue;
        ++lines;
        EXPECT_EQ(record.level, pellix_core::log::Level::Debug);
        EXPECT_EQ(record.target, "pellix_encoder::writer");
        EXPECT_EQ(record.field("track"), "Screen");
        EXPECT_EQ(record.field("dropped"), std::to_string(counts.dropped));
    }
    EXPECT_EQ(lines, 1);
}

// Whether the first sample of each fragment (each top-level "moof") is a sync sample, in file
// order: from the run's first-sample flags, else its first sample's own flags, else the
// fragment's default flags (the writer's movies always carry one of the three).
std::vector<bool> fragment_starts_are_sync(const std::string& movie)
{
    // Box fields are big-endian. Bytes are widened as unsigned, as a negative char would spill
    // ones into the higher bits. A read past the end gives 0, which also ends the walks below
    // because they ask for a size of at least 8.
    const auto u32 = [&](std::size_t at) {
        return at + 4 <= movie.size() ? (std::uint32_t{static_cast<unsigned char>(movie[at])} << 24)
                | (std::uint32_t{static_cast<unsigned char>(movie[at + 1])} << 16)
                | (std::uint32_t{static_cast<unsigned char>(movie[at + 2])} << 8) | static_cast<unsigned char>(movie[at + 3])
                                      : 0u;
    };
    // The first child box of `type` within [from, to): its content's start, or none.
    const auto child = [&](std::size_t from, std::size_t to, std::string_view type) -> std::optional<std::size_t> {
        // A box's size includes its 8-byte header, so a box of 24 bytes at 100 is followed by one
        // at 124. A size below 8 stops the walk; a size of 0 would otherwise repeat the same
        // position forever.
        for (std::size_t at = from; at + 8 <= to && u32(at) >= 8; at += u32(at))
            if (std::string_view(movie).substr(at + 4, 4) == type)
                return at + 8;
        return std::nullopt;
    };
    // This bit is set in the flags of a sample that cannot be decoded on its own: 0x01010000 has
    // it, 0x02000000 does not.
    constexpr std::uint32_t non_sync = 0x10000;
    std::vector<bool> starts;
    for (std::size_t at = 0; at + 8 <= movie.size() && u32(at) >= 8; at += u32(at)) {
        if (std::string_view(movie).substr(at + 4, 4) != "moof")
            continue;
        const std::size_t end = at + u32(at);
        // Only the first track of a fragment is looked at, which is enough for the movies passed
        // in here, as they have video alone.
        const auto traf = child(at + 8, end, "traf");
        const auto tfhd = traf ? child(*traf, end, "tfhd") : std::nullopt;
        const auto trun = traf ? child(*traf, end, "trun") : std::nullopt;
        // A fragment without these boxes is still recorded, as not sync, so that it fails the test
        // and later fragments keep their number.
        if (!tfhd || !trun) {
            starts.push_back(false);
            continue;
        }
        // tfhd: version and flags, track id, then the optional fields in the order of their flags.
        const std::uint32_t tfhd_flags = u32(*tfhd) & 0xffffff;
        // The fixed part is 8 bytes; each optional field before the default flags adds its own
        // length if present. With flags 0x38, duration and size come first, so the default flags
        // lie 8 + 4 + 4 = 16 bytes in.
        std::size_t field = *tfhd + 8 + (tfhd_flags & 0x1 ? 8 : 0) + (tfhd_flags & 0x2 ? 4 : 0) + (tfhd_flags & 0x8 ? 4 : 0)
            + (tfhd_flags & 0x10 ? 4 : 0);
        // The default is the weakest of the three sources and is replaced below when the run
        // carries flags of its own.
        std::optional<std::uint32_t> flags = tfhd_flags & 0x20 ? std::optional(u32(field)) : std::nullopt;
        // trun: version and flags, the sample count, the data offset, the first sample's flags,
        // then the first sample's duration, size and flags.
        const std::uint32_t trun_flags = u32(*trun) & 0xffffff;
        field = *trun + 8 + (trun_flags & 0x1 ? 4 : 0);
        // Flags for the first sample take precedence over the per-sample ones. With run flags
        // 0x701 there are none, so the value is found past the data offset, duration and size: 12
        // + 4 + 4 = 20 bytes in.
        if (trun_flags & 0x4)
            flags = u32(field);
        else if (trun_flags & 0x400)
            flags = u32(field + (trun_flags & 0x100 ? 4 : 0) + (trun_flags & 0x200 ? 4 : 0));
        // If none of the three sources gave flags, the fragment counts as not starting with a sync
        // sample.
        starts.push_back(flags && (*flags & non_sync) == 0);
    }
    return starts;
}

TEST(MovieWriterAppend, EveryFragmentStartsWithAKeyframeAtMostHalfASecondAfterTheLast)
{
    struct Case {
        std::string_view name;
        std::int64_t interval_ns;
    };
    // The intervals lie below and above the half-second limit, so both the limit and its exception
    // for sparse frames are tried.
    const Case cases[] = {
        {"frames at the nominal rate", frame_ns},
        // a screen that changes a little now and then, with frames a few nominal frames apart
        {"a frame every 0.1 s", 100'000'000},
        // an idle screen that sends a frame now and then
        {"a frame every 0.7 s", 700'000'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const auto path = folder / "recording.mov";
        auto writer = MovieWriter::create(path, small_video, AudioTracks{});
        ASSERT_TRUE(writer);
        SyntheticFrames frames(320, 240, PELLIX_PIX_NV12);
        ASSERT_TRUE((*writer)->start(0));
        constexpr std::int64_t length = 5'000'000'000;
        int index = 0;
        for (std::int64_t time = 0; time < length; time += c.interval_ns) {
            (*writer)->append(TrackKind::Screen, frames.frame(index++, nanoseconds(time)), 0);
            // Waiting for each frame keeps the queue from filling; a dropped frame would widen the
            // gaps that are measured below.
            pellix_testing::wait_until_handled(**writer, TrackKind::Screen, static_cast<std::uint64_t>(index));
        }
        ASSERT_TRUE((*writer)->finish(length));
        EXPECT_EQ((*writer)->counts(TrackKind::Screen).dropped, 0U);

        const auto keyframes = pellix_testing::keyframe_times(path, 0);
        ASSERT_FALSE(keyframes.empty());
        EXPECT_EQ(keyframes.front(), 0.0);
        // A keyframe can only fall on a frame. At 0.1 s apart the limit stays 0.5 s; at 0.7 s it
        // becomes 0.7 s, so there each frame must be a keyframe. The small addition absorbs
        // rounding in the times.
        const double bound = std::max(0.5, static_cast<double>(c.interval_ns) / 1e9) + 1e-6;
        for (std::size_t at = 1; at < keyframes.size(); ++at)
            EXPECT_LE(keyframes[at] - keyframes[at - 1], bound) << "after " << keyframes[at - 1];
        // Comparing neighbours would not notice keyframes that stop early, so the last one must be
        // near the end as well: for frames 0.1 s apart it has to come after 5.0 - 0.1 - 0.5 = 4.4
        // s.
        EXPECT_GT(keyframes.back() + bound, 5.0 - static_cast<double>(c.interval_ns) / 1e9);

        const std::vector<bool> starts = fragment_starts_are_sync(pellix_testing::file_content(path));
        // Without a minimum the loop below would also pass for a file in which no fragment was
        // found. Even the slowest case has eight frames, at 0 to 4.9 s.
        EXPECT_GE(starts.size(), 5U);
        for (std::size_t at = 0; at < starts.size(); ++at)
            EXPECT_TRUE(starts[at]) << "fragment " << at << " of " << starts.size();
    }
}

TEST(MovieWriterAppend, EveryPixelFormatEncodes)
{
    for (const int format : {PELLIX_PIX_NV12, PELLIX_PIX_BGRA, PELLIX_PIX_YUV420P}) {
        SCOPED_TRACE(format);
        ScratchFolder folder;
        const auto path = folder / "recording.mov";
        auto writer = MovieWriter::create(path, small_video, AudioTracks{});
        ASSERT_TRUE(writer);
        // A frame of another size than the track's is scaled to it.
        SyntheticFrames frames(format == PELLIX_PIX_BGRA ? 400 : 320, 240, format);
        ASSERT_TRUE((*writer)->start(0));
        // There is no waiting between these five frames, so the check for zero drops also relies
        // on the queue having room for them.
        for (int index = 0; index < 5; ++index)
            (*writer)->append(TrackKind::Screen, frames.frame(index, nanoseconds(index * frame_ns)), 0);
        const auto finished = (*writer)->finish(5 * frame_ns);
        ASSERT_TRUE(finished) << finished.error().display();
        EXPECT_EQ((*writer)->counts(TrackKind::Screen), (TrackCounts{.appended = 5, .dropped = 0}));
        const auto report = pellix_testing::ffprobe(path);
        ASSERT_TRUE(report.is_object());
        EXPECT_EQ(report["streams"][0]["codec_name"], "h264");
        // The BGRA frames are 400 wide, so 320 shows that the track's settings decide the size and
        // not the frames.
        EXPECT_EQ(report["streams"][0]["width"], 320);
    }
}

TEST(MovieWriterAppend, UnreadableSamplesAreDropped)
{
    ScratchFolder folder;
    auto writer = MovieWriter::create(folder / "recording.mov", small_video, AudioTracks{.system_audio = true});
    ASSERT_TRUE(writer);
    SyntheticFrames frames(320, 240, PELLIX_PIX_NV12);
    SineSource tone(440.0, 48'000, 2, PELLIX_SAMPLE_F32, 0.5);
    ASSERT_TRUE((*writer)->start(0));

    // Each sample below is a good one with a single thing spoiled: NV12 needs its second plane,
    // and a stride of 100 is shorter than a row of 320 pixels.
    pellix_sample no_plane = frames.frame(0, nanoseconds(0));
    no_plane.planes[1] = nullptr;
    pellix_sample short_stride = frames.frame(1, nanoseconds(frame_ns));
    short_stride.strides[0] = 100;
    pellix_sample unknown_format = frames.frame(2, nanoseconds(2 * frame_ns));
    unknown_format.pixel_format = 7;
    pellix_sample audio_as_video = tone.next(480, nanoseconds(0));
    pellix_sample older_struct = frames.frame(3, nanoseconds(3 * frame_ns));
    older_struct.struct_size = 16;
    // A timescale of 0 gives no time, as the value would have to be divided by it.
    pellix_sample untimed = frames.frame(4, pellix_time{1, 0, 1});
    for (const pellix_sample* sample :
        {&no_plane, &short_stride, &unknown_format, &audio_as_video, &older_struct, &untimed})
        (*writer)->append(TrackKind::Screen, *sample, 0);
    pellix_sample no_channels = tone.next(480, nanoseconds(0));
    no_channels.channels = 0;
    (*writer)->append(TrackKind::SystemAudio, no_channels, 0);

    // Read straight after the last append, with no finish: this relies on such samples being
    // counted before append returns and not later by the writer's thread. Unlike the ignored
    // samples of the earlier test, these do count as dropped.
    EXPECT_EQ((*writer)->counts(TrackKind::Screen), (TrackCounts{.appended = 0, .dropped = 6}));
    EXPECT_EQ((*writer)->counts(TrackKind::SystemAudio), (TrackCounts{.appended = 0, .dropped = 1}));
}

// A writer given up without finish (its owner failed) stops its thread and leaves the file as
// written: complete fragments stay playable and nothing is deleted.
TEST(MovieWriterDrop, WithoutFinishKeepsTheFile)
{
    // The folder is declared outside the inner block, so it outlives the writer and the file can
    // be examined after the writer is destroyed.
    ScratchFolder folder;
    const auto path = folder / "recording.mov";
    {
        auto writer = MovieWriter::create(path, small_video, AudioTracks{.system_audio = true});
        ASSERT_TRUE(writer);
        SyntheticFrames frames(320, 240, PELLIX_PIX_NV12);
        ASSERT_TRUE((*writer)->start(0));
        for (int index = 0; index < 60; ++index) {
            (*writer)->append(TrackKind::Screen, frames.frame(index, nanoseconds(index * frame_ns)), 0);
            // By the time the block ends all 60 frames have been handled, so what is missing from
            // the file was not lost in the queue.
            pellix_testing::wait_until_handled(**writer, TrackKind::Screen, static_cast<std::uint64_t>(index + 1));
        }
    }

    ASSERT_TRUE(std::filesystem::exists(path));
    const auto probed = media::probe_media(path);
    ASSERT_TRUE(probed);
    EXPECT_TRUE(probed->has_video);
    // The 60 frames span 2 s, but what came after the last complete fragment may be absent without
    // finish, so only a lower bound of 0.9 s is asked for.
    EXPECT_GE(probed->duration_ms, 900U);
}

} // namespace
} // namespace pellix_encoder::writer
