/*
 * Holds the JSON tables for transcripts, captions and search hits, and the status names of the
 * translation answer. The tables nest: a Transcript leads to its segments, and those to their
 * words and Speaker; a CaptionTrack leads to its cues in the same way, and SearchHit builds on
 * RecordingMeta from recording_json.hpp. Record fields are required except a hit's snippet and a
 * segment's words. Keys stay in snake case, since no table here renames a field or sets a key
 * rule.
 */
#pragma once

// JSON forms and descriptions of the transcript, caption and search records.

#include "pellix_core/domain/recording_json.hpp"
#include "pellix_core/domain/transcript.hpp"
#include "pellix_core/json/json.hpp"
#include "pellix_core/json/standard_codecs.hpp"

namespace pellix_core::json {

// Shared by the TypeInfo entries below, except SearchHit's, which spells out the same text; a
// change of namespace has to reach both places.
inline constexpr std::string_view transcript_module = "pellix_core::domain::transcript";

template <>
struct Schema<domain::transcript::SearchHit> {
    using SearchHit = domain::transcript::SearchHit;
    static constexpr TypeInfo info{"SearchHit", "pellix_core::domain::transcript",
        " A library search result with a snippet of matching transcript text."};
    static constexpr auto fields = std::tuple{
        required("recording", &SearchHit::recording),
        optional("snippet", &SearchHit::snippet),
    };
};

template <>
struct EnumSchema<domain::transcript::Speaker> {
    using Speaker = domain::transcript::Speaker;
    // The two literals join into one description with a line break inside, each line starting with
    // its own blank.
    static constexpr TypeInfo info{"Speaker", transcript_module,
        " Who is speaking, derived from the track: the mic is you, system audio is\n"
        " everyone else (call participants, or the computer in screen recordings)."};
    // Segments and cues both take their speaker from this table, so changing a name here alters
    // the JSON of both.
    static constexpr std::array variants{
        enum_variant(Speaker::You, "You"),
        enum_variant(Speaker::Others, "Others"),
    };
};

template <>
struct Schema<domain::transcript::TranscriptWord> {
    using TranscriptWord = domain::transcript::TranscriptWord;
    static constexpr TypeInfo info{
        "TranscriptWord", transcript_module, " Times are milliseconds from the start of the recording."};
    // The times are unsigned 32-bit millisecond counts, which reach 4,294,967,295 ms, a little
    // over 49 days.
    static constexpr auto fields = std::tuple{
        required("start_ms", &TranscriptWord::start_ms),
        required("end_ms", &TranscriptWord::end_ms),
        required("text", &TranscriptWord::text),
    };
};

template <>
struct Schema<domain::transcript::TranscriptSegment> {
    using TranscriptSegment = domain::transcript::TranscriptSegment;
    static constexpr TypeInfo info{"TranscriptSegment", transcript_module};
    // `words` is `defaulted` so that a segment without that key still loads; as a required field,
    // its absence would fail the segment and with it the whole transcript.
    static constexpr auto fields = std::tuple{
        required("speaker", &TranscriptSegment::speaker),
        required("start_ms", &TranscriptSegment::start_ms),
        required("end_ms", &TranscriptSegment::end_ms),
        required("text", &TranscriptSegment::text),
        defaulted("words", &TranscriptSegment::words),
    };
};

template <>
struct Schema<domain::transcript::Transcript> {
    using Transcript = domain::transcript::Transcript;
    static constexpr TypeInfo info{"Transcript", transcript_module};
    // The table maps the list as it stands and does not sort it. Whoever fills `segments` must
    // keep the order, which plain_text() also follows when it joins the texts.
    static constexpr auto fields = std::tuple{
        required("locale", &Transcript::locale, " BCP-47 locale the speech was recognised in, e.g. `en-US`."),
        required("created_at", &Transcript::created_at),
        required("segments", &Transcript::segments, " Sorted by start time; segments from both speakers may overlap."),
    };
};

template <>
struct Schema<domain::transcript::CaptionCue> {
    using CaptionCue = domain::transcript::CaptionCue;
    static constexpr TypeInfo info{"CaptionCue", transcript_module};
    // A cue has a segment's fields without the word list, and must name its speaker.
    static constexpr auto fields = std::tuple{
        required("start_ms", &CaptionCue::start_ms),
        required("end_ms", &CaptionCue::end_ms),
        required("speaker", &CaptionCue::speaker),
        required("text", &CaptionCue::text),
    };
};

template <>
struct Schema<domain::transcript::CaptionTrack> {
    using CaptionTrack = domain::transcript::CaptionTrack;
    static constexpr TypeInfo info{
        "CaptionTrack", transcript_module, " Captions for one language, original or translated."};
    // `is_translation` is required although the struct defaults it to false, so a track in the
    // original language has to say false outright.
    static constexpr auto fields = std::tuple{
        required("language", &CaptionTrack::language),
        required("is_translation", &CaptionTrack::is_translation),
        required("cues", &CaptionTrack::cues),
    };
};

// Read only, from the native module's answer; it has no description of its own because the web
// interface never meets it.
template <>
struct EnumSchema<domain::transcript::TranslationStatus> {
    using TranslationStatus = domain::transcript::TranslationStatus;
    static constexpr TypeInfo info{"TranslationStatus", transcript_module};
    // Covers the three enumerators; a status name outside this list ends as a serialization error
    // in read_translation_status.
    static constexpr std::array variants{
        enum_variant(TranslationStatus::Installed, "Installed"),
        enum_variant(TranslationStatus::Supported, "Supported"),
        enum_variant(TranslationStatus::Unsupported, "Unsupported"),
    };
};

} // namespace pellix_core::json
