// The application state first: it fixes how the media module's header is read.
#include "state/app_state.hpp"

#include "commands/registry/commands.hpp"
#include "commands/transcripts/language_commands.hpp"
#include "commands/transcripts/transcript_commands.hpp"

namespace pellix_desktop_lib::commands::transcripts {

// Ties each transcript command's declaration to the function that carries it out. The count is
// part of the return type, so adding a command means raising it here and in the header; one entry
// too many does not compile.
std::array<registry::AttachedHandler, 9> attached_transcript_commands()
{
    namespace cmd = registry::cmd;
    // Declarations and handlers share their names: the `cmd::` one is the declared type, the plain
    // one this namespace's function.
    return {
        registry::attach<cmd::transcribe_recording>(&transcribe_recording),
        registry::attach<cmd::translate_recording>(&translate_recording),
        registry::attach<cmd::is_transcribing>(&is_transcribing),
        registry::attach<cmd::get_transcript>(&get_transcript),
        registry::attach<cmd::caption_languages>(&caption_languages),
        registry::attach<cmd::get_captions>(&get_captions),
        registry::attach<cmd::reveal_captions>(&reveal_captions),
        registry::attach<cmd::speech_languages>(&speech_languages),
        registry::attach<cmd::translation_languages>(&translation_languages),
    };
}

} // namespace pellix_desktop_lib::commands::transcripts
