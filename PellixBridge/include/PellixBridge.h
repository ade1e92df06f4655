#ifndef PELLIX_BRIDGE_H
#define PELLIX_BRIDGE_H

/*
 * The C interface of the native media module. Plain C11, usable from any language with a C FFI.
 *
 * Ownership, for every function below: text arguments are borrowed for the length of the call
 * and the module copies what it keeps; a returned char * is allocated by the module and belongs
 * to the caller from the moment the call returns, who releases it exactly once, only with
 * pellix_string_free (never with free()).
 *
 * Threads: every function may be called from any thread and blocks it until it returns.
 * No C++ exception ever leaves a function of this interface.
 */

#if defined(PELLIX_BRIDGE_BUILDING)
#define PELLIX_BRIDGE_EXPORT __attribute__((visibility("default")))
#else
#define PELLIX_BRIDGE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Releases, exactly once, a text that a function of this interface returned to the caller; NULL is
 * allowed and does nothing. */
PELLIX_BRIDGE_EXPORT void pellix_string_free(char *text);

/* The module's version as plain text (not JSON), "PellixBridge 0.1.0 on Linux " followed by the
 * system's name; the caller owns it and frees it with pellix_string_free; NULL when out of memory. */
PELLIX_BRIDGE_EXPORT char *pellix_bridge_version(void);

#ifdef __cplusplus
}
#endif

#endif /* PELLIX_BRIDGE_H */
