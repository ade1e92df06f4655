/*
 * Turns the text of an export job into an ExportJob by way of static tables that pair JSON keys
 * with record members. Each table_of specialization describes one record type, and a member that
 * is itself a record is read through that type's own table. read_export_job starts from a fresh
 * job and passes its address with the root table to read_record, which walks the text and writes
 * straight into the members. A new key in the text is skipped until the matching table has an
 * entry for it.
 */
#include "export/job/read_export_job.hpp"

#include <array>

#include "export/job/job_schema.hpp"
#include "export/job/strict_reader.hpp"

namespace pellix_bridge::exporting::job {

namespace schema {

// Keys the module does not read ("aspect", "padding", "smoothing", …) are left out of the
// tables: the reader skips them like any unknown key.

template <>
const RecordTable& table_of<JobLayout>()
{
    // An entry's position is its bit number in the reader's 64-bit mask of keys seen, so a table
    // can hold at most 64 entries. Here `width` is bit 0 and `pad` is bit 7. Position also decides
    // which key is named when several required ones are missing: the first in this order.
    static constexpr std::array fields{
        field<&JobLayout::width>("width"),
        field<&JobLayout::height>("height"),
        field<&JobLayout::x>("x"),
        field<&JobLayout::y>("y"),
        field<&JobLayout::w>("w"),
        field<&JobLayout::h>("h"),
        field<&JobLayout::radius>("radius"),
        field<&JobLayout::pad>("pad"),
    };
    // Static because the function returns a reference, and the reader keeps pointers to the table
    // while the object is open.
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobStyle::Background>()
{
    using B = JobStyle::Background;
    // Whether an entry is required is fixed for the table, so the value of `type` cannot make
    // `color` or `path` required or unwanted. Rules that tie one key to another have to be applied
    // after the read.
    static constexpr std::array fields{
        field<&B::type>("type"),
        field<&B::color>("color"),
        field<&B::from>("from"),
        field<&B::to>("to"),
        field<&B::angle>("angle"),
        field<&B::path>("path"),
        field<&B::blur>("blur"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobStyle::Crop>()
{
    using C = JobStyle::Crop;
    // The layout table has `x`, `y`, `w` and `h` too. They do not collide, because each open
    // object has its own table and its own mask of keys seen.
    static constexpr std::array fields{
        field<&C::x>("x"),
        field<&C::y>("y"),
        field<&C::w>("w"),
        field<&C::h>("h"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobStyle::Cursor>()
{
    using C = JobStyle::Cursor;
    // The strings are the spelling in the text, compared exactly: `click_effect` there would match
    // nothing and be skipped, leaving `clickEffect` unseen.
    static constexpr std::array fields{
        field<&C::visible>("visible"),
        field<&C::size>("size"),
        field<&C::click_effect>("clickEffect"),
        field<&C::motion_blur>("motionBlur"),
        field<&C::look>("look"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobStyle::Camera>()
{
    using C = JobStyle::Camera;
    static constexpr std::array fields{
        field<&C::visible>("visible"),
        field<&C::shape>("shape"),
        field<&C::size>("size"),
        field<&C::position>("position"),
        field<&C::mirror>("mirror"),
        field<&C::layout>("layout"),
        field<&C::brightness>("brightness"),
        field<&C::contrast>("contrast"),
        field<&C::saturation>("saturation"),
        field<&C::warmth>("warmth"),
        field<&C::sharpen>("sharpen"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobStyle::Keys>()
{
    using K = JobStyle::Keys;
    static constexpr std::array fields{
        field<&K::visible>("visible"),
        field<&K::size>("size"),
        field<&K::position>("position"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobStyle::Captions>()
{
    using C = JobStyle::Captions;
    // These are the `captions` inside `style`; the root has a key of the same name. The table of
    // the open object decides which is meant.
    static constexpr std::array fields{
        field<&C::look>("look"),
        field<&C::size>("size"),
        field<&C::position>("position"),
        field<&C::highlight_words>("highlightWords"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobStyle>()
{
    using S = JobStyle;
    // Several entries name nested records. Opening one pushes a context, so a value of the wrong
    // type at `w` in `crop` is reported at `style.crop.w`.
    static constexpr std::array fields{
        field<&S::background>("background"),
        field<&S::shadow>("shadow"),
        field<&S::shadow_angle>("shadowAngle"),
        field<&S::shadow_distance>("shadowDistance"),
        field<&S::shadow_softness>("shadowSoftness"),
        field<&S::inset>("inset"),
        field<&S::inset_color>("insetColor"),
        field<&S::device_frame>("deviceFrame"),
        field<&S::crop>("crop"),
        field<&S::cursor>("cursor"),
        field<&S::camera>("camera"),
        field<&S::keys>("keys"),
        field<&S::captions>("captions"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobPoint>()
{
    static constexpr std::array fields{
        field<&JobPoint::x>("x"),
        field<&JobPoint::y>("y"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobFrame::Mask>()
{
    using M = JobFrame::Mask;
    static constexpr std::array fields{
        field<&M::kind>("kind"),
        field<&M::rect>("rect"),
        field<&M::opacity>("opacity"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobFrame::Cursor>()
{
    using C = JobFrame::Cursor;
    static constexpr std::array fields{
        field<&C::x>("x"),
        field<&C::y>("y"),
        field<&C::scale>("scale"),
        field<&C::opacity>("opacity"),
        field<&C::kind>("kind"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobFrame::Ripple>()
{
    using R = JobFrame::Ripple;
    static constexpr std::array fields{
        field<&R::x>("x"),
        field<&R::y>("y"),
        field<&R::progress>("progress"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobFrame::Keys>()
{
    using K = JobFrame::Keys;
    static constexpr std::array fields{
        field<&K::text>("text"),
        field<&K::opacity>("opacity"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobFrame>()
{
    using F = JobFrame;
    // Keys are found by a linear scan, repeated for each frame. With sixteen entries, keys in
    // table order cost 1 + 2 + … + 16 = 136 name comparisons per frame, and an unknown key costs
    // 16. `masks` is the one entry in this file made with optional_list instead of field.
    static constexpr std::array fields{
        field<&F::t>("t"),
        optional_list<&F::masks>("masks"),
        field<&F::zoom>("zoom"),
        field<&F::focus_x>("focusX"),
        field<&F::focus_y>("focusY"),
        field<&F::cursor>("cursor"),
        field<&F::trail>("trail"),
        field<&F::ripples>("ripples"),
        field<&F::keys>("keys"),
        field<&F::camera_scale>("cameraScale"),
        field<&F::camera_flip>("cameraFlip"),
        field<&F::face_x>("faceX"),
        field<&F::face_y>("faceY"),
        field<&F::loupe>("loupe"),
        field<&F::loupe_x>("loupeX"),
        field<&F::loupe_y>("loupeY"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobAudio::Segment>()
{
    using S = JobAudio::Segment;
    static constexpr std::array fields{
        field<&S::start_ms>("startMs"),
        field<&S::end_ms>("endMs"),
        field<&S::speed>("speed"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobAudio::Music>()
{
    using M = JobAudio::Music;
    static constexpr std::array fields{
        field<&M::path>("path"),
        field<&M::volume>("volume"),
        field<&M::duck_gains>("duckGains"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobAudio>()
{
    using A = JobAudio;
    static constexpr std::array fields{
        field<&A::segments>("segments"),
        field<&A::track_kinds>("trackKinds"),
        field<&A::system_volume>("systemVolume"),
        field<&A::mic_volume>("micVolume"),
        field<&A::normalize>("normalize"),
        field<&A::reduce_noise>("reduceNoise"),
        field<&A::echo_cancellation>("echoCancellation"),
        field<&A::voice_mode>("voiceMode"),
        field<&A::duration_ms>("durationMs"),
        field<&A::clicks>("clicks"),
        field<&A::music>("music"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<JobCaption>()
{
    using C = JobCaption;
    static constexpr std::array fields{
        field<&C::start_ms>("startMs"),
        field<&C::end_ms>("endMs"),
        field<&C::text>("text"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

template <>
const RecordTable& table_of<ExportJob>()
{
    using J = ExportJob;
    // The root table settles presence and type, not range: an `fps` of 0 is an integer and is
    // read, and check_job_limits is what refuses it.
    static constexpr std::array fields{
        field<&J::media>("media"),
        field<&J::webcam>("webcam"),
        field<&J::output>("output"),
        field<&J::format>("format"),
        field<&J::fps>("fps"),
        field<&J::bitrate>("bitrate"),
        field<&J::layout>("layout"),
        field<&J::style>("style"),
        field<&J::frames>("frames"),
        field<&J::audio>("audio"),
        field<&J::captions>("captions"),
    };
    static constexpr RecordTable table{fields};
    return table;
}

} // namespace schema

pellix_core::Result<ExportJob> read_export_job(std::string_view text)
{
    // Members whose keys are optional and absent keep the value they have here.
    ExportJob job;
    // The record travels as an untyped pointer, so the compiler cannot check that the table fits
    // it: the two must describe the same type. On failure the macro leaves the function, and the
    // partly filled job is dropped.
    PELLIX_TRY(schema::read_record(text, &job, schema::table_of<ExportJob>()));
    return job;
}

} // namespace pellix_bridge::exporting::job
