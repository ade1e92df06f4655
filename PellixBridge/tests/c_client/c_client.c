/*
 * Calls the bridge's C interface from plain C and compares its replies with fixed answers. A
 * failed check is reported on stderr and counted while the run goes on, and the exit status is 1
 * if the count is not zero. Texts the library returns go back through pellix_string_free once they
 * have been compared.
 */
#include "PellixBridge.h"

#include <stdio.h>
#include <string.h>

static int check(int condition, const char *what)
{
    if (!condition)
        fprintf(stderr, "failed: %s\n", what);
    return condition ? 0 : 1;
}

int main(void)
{
    static const char prefix[] = "PellixBridge 0.1.0 on Linux ";
    int failures = 0;
    char *version = pellix_bridge_version();

    failures += check(version != NULL, "the version text exists");
    /* check only reports a failure and does not stop the run, so a null has to be kept from
       strncmp and strlen here. */
    if (version != NULL) {
        /* The - 1 leaves out the terminating zero, so text may follow the prefix; the next check
           requires at least one more character. */
        failures += check(strncmp(version, prefix, sizeof prefix - 1) == 0, "the version text names Linux");
        failures += check(strlen(version) > sizeof prefix - 1, "the version text names the system");
    }
    pellix_string_free(version);
    /* Freeing null must do nothing; a crash here would fail the run. */
    pellix_string_free(NULL);

    /* The answers that do not depend on the machine, through the C types of the header. */
    failures += check(pellix_permission_status("Camera") == -1, "a wrong-case name is unknown");
    failures += check(pellix_permission_request(NULL) == -1, "a null name is unknown");
    failures += check(pellix_permission_status("audioCapture") == 2, "audio capture is never determined");
    failures += check(!pellix_open_privacy_settings("camera"), "no settings pane opens");
    {
        char *status = pellix_translation_status("[]");
        failures += check(status != NULL && strcmp(status, "{\"error\":\"invalid request\"}") == 0,
            "a status request that is no object is refused");
        pellix_string_free(status);
    }

    char *refused = pellix_transcribe("[]", NULL, NULL);
    failures += check(refused != NULL && strcmp(refused, "{\"error\":\"invalid transcription request\"}") == 0,
        "a transcription request that is no object is refused");
    pellix_string_free(refused);
    {
        char *export_reply = pellix_export(NULL, NULL, NULL);
        failures += check(export_reply != NULL && strcmp(export_reply, "{\"error\":\"invalid export job: no job text\"}") == 0,
            "an export without a job is refused");
        pellix_string_free(export_reply);
    }
    return failures == 0 ? 0 : 1;
}
