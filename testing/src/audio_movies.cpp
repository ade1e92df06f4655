/*
 * Builds small test movies by having the ffmpeg program synthesise picture and sound itself, so no
 * input media is needed. Each maker lists its generated inputs, maps them to output tracks in a
 * fixed order and hands the arguments to run_ffmpeg. The returned string is the result throughout:
 * empty for success, otherwise the error text.
 */
#include "pellix_testing/audio_movies.hpp"

#include "pellix_testing/run_program.hpp"

namespace pellix_testing {
namespace {

constexpr const char* video_source = "color=c=navy:s=64x48:r=10:d=3.05";
constexpr const char* stereo_sine = "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=48000:d=3.05";
// The escaped commas belong to the expression; a bare one would end the filter. The sound is 0
// while t is below 1 second and a 440 Hz tone from then on.
constexpr const char* silence_then_sine = "aevalsrc=if(lt(t\\,1)\\,0\\,0.5*sin(2*PI*440*t)):s=16000:d=3.05";

} // namespace

std::string run_ffmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const ProgramResult result = run_program(command);
    if (result.exit_code == 0)
        return {};
    // Empty means success to the callers, so a failure that printed nothing still needs a text.
    return result.errors.empty() ? "ffmpeg failed" : result.errors;
}

std::string make_system_and_microphone_movie(const std::filesystem::path& movie)
{
    return run_ffmpeg({"-f", "lavfi", "-i", video_source, "-f", "lavfi", "-i", stereo_sine, "-f", "lavfi", "-i",
        silence_then_sine, "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "mpeg4", "-c:a", "pcm_s16le",
        movie.string()});
}

std::string make_system_audio_movie(const std::filesystem::path& movie)
{
    return run_ffmpeg({"-f", "lavfi", "-i", video_source, "-f", "lavfi", "-i", stereo_sine, "-map", "0:v", "-map",
        "1:a", "-c:v", "mpeg4", "-c:a", "pcm_s16le", movie.string()});
}

std::string make_two_tone_movie(const std::filesystem::path& movie)
{
    return run_ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=64x48:r=10:d=3", "-f", "lavfi", "-i", "sine=f=440:r=48000:d=3",
        "-f", "lavfi", "-i", "sine=f=880:r=48000:d=3", "-map", "0:v", "-map", "1:a", "-map", "2:a", "-c:v", "libx264",
        "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac:a:0", "2", "-ac:a:1", "1", movie.string()});
}

} // namespace pellix_testing
